// SPDX-License-Identifier: GPL-2.0-or-later
// The tools' output file on its own: written in pieces, it appears whole at
// commit and not before; a file that appeared meanwhile is kept; an
// AtomicFile given up leaves nothing; each tool's words for a failure.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "base/failure.h"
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

TEST(AtomicFileTest, WrittenInPiecesItAppearsWholeAtCommit) {
  const TempDir dir("atomic-file");
  const std::string target = (dir / "out.txt").string();
  {
    AtomicFile file(target, false, WriteWords::kCannot);
    std::fputs("first, ", file.stream());
    file.write("then the rest\n");
    const auto names = files_in(dir.path());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind(".out.txt.", 0), 0u) << names[0];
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
