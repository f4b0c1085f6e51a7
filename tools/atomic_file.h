// SPDX-License-Identifier: GPL-2.0-or-later
// An output file that appears whole or not at all, as the station tools
// write theirs: through a hidden temporary file (.NAME.XXXXXX) in the same
// directory, synced, then put in place, so that the target is either the
// old file or the whole new one.  The temporary file goes away however the
// write ends: on an error, when the AtomicFile goes uncommitted, and on
// SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGXFSZ (after which the program still
// ends by that signal; a signal the caller ignores stays ignored).
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace hri {

// How a tool words a write that failed: hri-dta "can't write in DIR", "can't
// write NAME", "can't replace NAME"; hri-trace "cannot write NAME" for all.
enum class WriteWords { kCant, kCannot };

class AtomicFile {
 public:
  // Checks the target and makes the temporary file beside it.  Without
  // replace an existing target is refused (and again when the file is put in
  // place: a file that appeared meanwhile is kept); a directory, device, pipe
  // or socket is never replaced (a symbolic link is: the link itself).
  // Failures are thrown as FileError (exit code 1).  One AtomicFile at a
  // time in a program: the signal handlers know one temporary file.
  AtomicFile(std::string target, bool replace, WriteWords words);
  ~AtomicFile();  // removes the temporary file unless committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // The temporary file as a stream, for output written piece by piece; what
  // fails there is found by commit().
  std::FILE* stream() { return stream_.get(); }
  // Adds bytes; throws FileError when they can't be written.
  void write(std::string_view bytes);
  // Writes it out, syncs it and gives it its name.  Throws FileError (the
  // temporary file removed).
  void commit();

 private:
  struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };

  std::string target_;
  std::string dir_;
  std::string temp_;
  bool replace_;
  WriteWords words_;
  std::unique_ptr<std::FILE, CloseFile> stream_;
  bool armed_ = false;  // the temporary file is there, and the signal handlers

  // "can't <cant_verb> NAME: <reason>" (hri-trace: "cannot write NAME: ..."),
  // the temporary file removed.
  [[noreturn]] void fail(const char* cant_verb);
  [[noreturn]] void refuse_existing();
  void remove_temporary();
};

// The whole file at once.
void write_file_atomically(const std::string& target, std::string_view bytes, bool replace,
                           WriteWords words);

}  // namespace hri
