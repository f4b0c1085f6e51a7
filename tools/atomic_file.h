// SPDX-License-Identifier: GPL-2.0-or-later
// An output file that appears whole or not at all, as the station tools
// write theirs: written first as a file of no name in the same directory
// (O_TMPFILE), synced, then given its name, so that the target is either the
// old file or the whole new one, and however the program ends (SIGKILL
// included) nothing is left of a write not done.  Replacing, the file gets a
// hidden name (.NAME.XXXXXX) beside the target for the instant before it is
// renamed over it.
//
// Where the file system has no such files (vfat, some network file systems)
// or there is no /proc, the file is written under the hidden name from the
// start.  That name goes away on an error, when the AtomicFile goes
// uncommitted, and on SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGXFSZ (after
// which the program still ends by that signal; a signal the caller ignores
// stays ignored).  One that SIGKILL leaves behind is harmless: the next
// AtomicFile for the same target removes it, as every writer holds a lock
// (flock) on its own hidden file while it runs and a leftover is locked by
// no one.  (Two writers of one target that start in the same instant may
// see the later one's file removed by the other before it is locked: it
// then fails with an error, and the target is kept.)
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace hri {

// How a tool words a write that failed: hri-dta "can't write in DIR", "can't
// write NAME", "can't replace NAME"; hri-trace "cannot write NAME" for all.
enum class WriteWords { kCant, kCannot };

class AtomicFile {
 public:
  // Checks the target and makes the temporary file beside it.  Without
  // replace an existing target is refused (and again when the file is put in
  // place: a file that appeared meanwhile is kept); a directory, device, pipe
  // or socket is never replaced, nor is a symbolic link (nor written
  // through: it may name a device or another user's file; the refusal says
  // what it leads to).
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
  // The permission bits the file gets (by default 0666 less the umask), as
  // a file changed in place keeps its own.
  void set_mode(mode_t mode) { mode_ = mode; }
  // Writes it out, syncs it and gives it its name.  Throws FileError (the
  // temporary file removed).
  void commit();

 private:
  struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };

  std::string target_;
  std::string dir_;
  std::string temp_;           // the hidden file's name, where it has one from the start
  std::string hidden_prefix_;  // DIR/.NAME.
  bool replace_;
  WriteWords words_;
  std::optional<mode_t> mode_;
  std::unique_ptr<std::FILE, CloseFile> stream_;
  bool armed_ = false;    // the temporary file is there, and the signal handlers
  bool unnamed_ = false;  // written as a file of no name (O_TMPFILE)
  UniqueFd held_;         // the file being written, again: its lock, and the way to name it

  static constexpr std::size_t kHiddenSuffix = 6;  // the XXXXXX

  // "can't <cant_verb> NAME: <reason>" (hri-trace: "cannot write NAME: ..."),
  // the temporary file removed.
  [[noreturn]] void fail(const char* cant_verb);
  [[noreturn]] void refuse_existing();
  void remove_temporary();
  // Hidden files of this target that a killed writer left.
  void remove_leftovers() const;
  void name_unnamed();
  void name_temporary();
};

// The whole file at once.
void write_file_atomically(const std::string& target, std::string_view bytes, bool replace,
                           WriteWords words, std::optional<mode_t> mode = std::nullopt);

}  // namespace hri
