// SPDX-License-Identifier: GPL-2.0-or-later
// The tools' output file on its own: written in pieces, it appears whole at
// commit and not before; a file that appeared meanwhile is kept; an
// AtomicFile given up or killed leaves nothing (or, killed where the file
// system has no unnamed files, what the next one removes); a link is never
// replaced; each tool's words for a failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "base/failure.h"
#include "base/unique_fd.h"
#include "support/files.h"

namespace hri {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::vector<std::string> files_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void put(const fs::path& file, const std::string& text) {
  test::write_file(file, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// Whether files of no name (O_TMPFILE) can be made in dir.
bool has_unnamed_files(const fs::path& dir) {
  return UniqueFd(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600)).get() >= 0;
}

// What the directory may hold while out.txt is written: nothing, or where
// the file system has no unnamed files, the one hidden file.
void expect_nothing_but_the_hidden_file(const fs::path& dir) {
  const auto names = files_in(dir);
  if (has_unnamed_files(dir)) {
    EXPECT_TRUE(names.empty()) << names[0];
  } else {
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind(".out.txt.", 0), 0u) << names[0];
  }
}

TEST(AtomicFileTest, WrittenInPiecesItAppearsWholeAtCommit) {
  const TempDir dir("atomic-file");
  const std::string target = (dir / "out.txt").string();
  {
    AtomicFile file(target, false, WriteWords::kCannot);
    std::fputs("first, ", file.stream());
    file.write("then the rest\n");
    std::fflush(file.stream());
    expect_nothing_but_the_hidden_file(dir.path());
    file.commit();
  }
  EXPECT_EQ(test::text_of(target), "first, then the rest\n");
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"out.txt"});
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

// Without replace a file that appears while the output is written is kept
// (the hard link refuses); with replace it is replaced.
TEST(AtomicFileTest, AFileThatAppearedMeanwhileIsKeptUnlessReplacing) {
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replace" : "keep");
    const TempDir dir("atomic-file");
    const std::string target = (dir / "out.txt").string();
    AtomicFile file(target, replace, WriteWords::kCant);
    file.write("new\n");
    put(target, "theirs\n");
    if (replace) {
      file.commit();
      EXPECT_EQ(test::text_of(target), "new\n");
    } else {
      try {
        file.commit();
        ADD_FAILURE() << "committed over a file that appeared meanwhile";
      } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), target + " exists; give --force to replace it");
        EXPECT_EQ(e.exit_code(), 1);
      }
      EXPECT_EQ(test::text_of(target), "theirs\n");
    }
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"out.txt"});
  }
}

TEST(AtomicFileTest, GivenUpItLeavesTheOldFileAndNothingElse) {
  const TempDir dir("atomic-file");
  const std::string target = (dir / "out.txt").string();
  put(target, "old\n");
  {
    AtomicFile file(target, true, WriteWords::kCant);
    file.write("half of it");
  }
  EXPECT_EQ(test::text_of(target), "old\n");
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"out.txt"});
}

// Killed while it writes (SIGKILL: no handler runs), it leaves nothing
// where the file system has unnamed files; else its hidden file, which the
// next AtomicFile for the same target removes.
TEST(AtomicFileTest, KilledItLeavesNothingTheNextOneWouldKeep) {
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replace" : "new");
    const TempDir dir("atomic-file");
    const std::string target = (dir / "out.txt").string();
    if (replace) put(target, "old\n");
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      AtomicFile file(target, replace, WriteWords::kCant);
      file.write("half of it");
      std::fflush(file.stream());
      (void)!::write(ready[1], "x", 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    if (has_unnamed_files(dir.path())) {
      EXPECT_EQ(files_in(dir.path()),
                replace ? std::vector<std::string>{"out.txt"} : std::vector<std::string>{});
    }
    write_file_atomically(target, "whole\n", true, WriteWords::kCant);
    EXPECT_EQ(test::text_of(target), "whole\n");
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"out.txt"});
  }
}

// A hidden file that a killed writer left (locked by no one, of this
// target's name) goes when the target is next written; one that a writer
// still holds, another target's, or another name stays.
TEST(AtomicFileTest, TheNextWriterRemovesOnlyTheLeftoversOfItsTarget) {
  const TempDir dir("atomic-file");
  for (const char* name : {".out.txt.Ab12Cd", ".out.txt.held00", ".out.txt.abc",
                           ".other.txt.Ab12Cd", ".out.txt.Ab12Cd.keep"})
    put(dir / name, "x");
  const UniqueFd held(::open((dir / ".out.txt.held00").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
  write_file_atomically((dir / "out.txt").string(), "new\n", false, WriteWords::kCant);
  EXPECT_EQ(files_in(dir.path()),
            (std::vector<std::string>{".other.txt.Ab12Cd", ".out.txt.Ab12Cd.keep", ".out.txt.abc",
                                      ".out.txt.held00", "out.txt"}));
}

// A symbolic link is neither replaced nor written through, whatever it
// names: a file (perhaps another user's), a device, a directory, nothing;
// what it leads to is judged and named.
TEST(AtomicFileTest, ALinkIsNeverReplacedNorWrittenThrough) {
  const TempDir dir("atomic-file");
  put(dir / "file.txt", "theirs\n");
  fs::create_directory(dir / "sub");
  const struct {
    const char* to;
    const char* judged;
  } cases[] = {
      {"file.txt", ": give the name of the file itself"},
      {"nowhere", ": give the name of the file itself"},
      {"/dev/null", ", not a regular file: give the name of the file to write"},
      {"sub", ", a directory: give the name of the file to write"},
  };
  for (const auto& c : cases) {
    for (const bool replace : {false, true}) {
      SCOPED_TRACE(std::string(c.to) + (replace ? " replace" : ""));
      const fs::path link = dir / "link";
      fs::remove(link);
      fs::create_symlink(c.to, link);
      try {
        write_file_atomically(link.string(), "new\n", replace, WriteWords::kCant);
        ADD_FAILURE() << "written";
      } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  link.string() + " is a symbolic link to " + c.to + c.judged);
      }
      EXPECT_TRUE(fs::is_symlink(link));
      EXPECT_EQ(fs::read_symlink(link), c.to);
    }
  }
  EXPECT_EQ(test::text_of(dir / "file.txt"), "theirs\n");
  EXPECT_TRUE(fs::is_empty(dir / "sub"));
  EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"file.txt", "link", "sub"}));
}

// Each tool keeps its own words: hri-dta names the directory it can't write
// in, hri-trace the file it can't write.
TEST(AtomicFileTest, EachToolsWordsForAFileThatCannotBeMade) {
  const TempDir dir("atomic-file");
  const std::string missing = (dir / "no").string();
  const struct {
    WriteWords words;
    std::string message;
  } cases[] = {
      {WriteWords::kCant, "can't write in " + missing + ": No such file or directory"},
      {WriteWords::kCannot, "cannot write " + missing + "/x: No such file or directory"},
  };
  for (const auto& c : cases) {
    try {
      AtomicFile file(missing + "/x", false, c.words);
      ADD_FAILURE() << "made a file in a missing directory";
    } catch (const FileError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace hri
