// hri-trace as a command: exit codes, messages, and output that appears
// whole or not at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "support/commands.h"
#include "support/files.h"

namespace hri {
namespace {

namespace fs = std::filesystem;
using test::run_command;
using test::TempDir;

const std::string kBin = std::string(HRI_BIN_DIR) + "/hri-trace";

const char* const kOneWrite =
    "0.000010 in 0x37a 0x04\n"
    "0.000011 out 0x37a 0x0c\n"
    "0.000012 out 0x378 0x41\n"
    "0.000013 in 0x37a 0x0c\n"
    "0.000014 out 0x37a 0x0d\n"
    "0.000015 out 0x37a 0x0c\n";

// The size is passed explicitly, so the file gets exactly the text's bytes without the terminating
// null.
void write_text(const fs::path& file, const std::string& text) {
  test::write_file(file, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// Sorted because a directory iterator gives entries in no particular order. Names starting with a
// dot are listed too, so a hidden temporary file left behind would fail the comparisons.
std::vector<std::string> files_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(HriTraceCli, HelpAndVersion) {
  const auto help = run_command({kBin, "--help"});
  EXPECT_EQ(help.code, 0);
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(help.out.rfind("Usage: hri-trace vcd TRACE", 0), 0u) << help.out;
  const auto version = run_command({kBin, "--version"});
  EXPECT_EQ(version.code, 0);
  // Guards the index below: "hri-trace " fills indexes 0 to 9, so the version's first digit is at
  // 10.
  ASSERT_GT(version.out.size(), 11u);
  EXPECT_EQ(version.out.substr(0, 10), "hri-trace ");
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(version.out[10]))) << version.out;
}

TEST(HriTraceCli, UsageErrorsExitWith2AndSayWhat) {
  const TempDir dir("hri-trace-cli");
  const std::string trace = (dir / "t.txt").string();
  write_text(trace, kOneWrite);
  // Where a case names the trace, it is a file that exists, so the complaint must come from the
  // arguments and not from a failed open.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "no command given"},
      {{"draw", trace}, "unknown command draw"},
      {{"vcd"}, "vcd needs the trace file"},
      {{"check", trace, trace}, "too many operands"},
      {{"check", trace, "-o", "x.vcd"}, "check takes no -o"},
      {{"vcd", trace, "-o"}, "option -o needs a value"},
      {{"vcd", trace, "--colour"}, "unknown option --colour"},
      {{"vcd", "-"}, "vcd from standard input needs -o"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{kBin};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // Run inside the temporary directory, so that a file wrongly made under a relative name such
    // as x.vcd shows up in the listing after the loop.
    const auto r = run_command(argv, dir.str());
    EXPECT_EQ(r.code, 2) << c.message;
    EXPECT_EQ(r.err.rfind(std::string("hri-trace: ") + c.message, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Usage:"), std::string::npos);
  }
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"t.txt"});
}

TEST(HriTraceCli, MalformedLineWritesNothing) {
  const TempDir dir("hri-trace-cli");
  // A long good start, so that the VCD has been partly written when line
  // 3001 turns out wrong.
  std::string text;
  // 500 copies of six lines make 3000 good lines, which puts the bad one at 3001.
  for (int i = 0; i < 500; ++i) text += kOneWrite;
  text += "0.000016 out 0x37a 0xzz\n";
  write_text(dir / "t.txt", text);
  const auto r = run_command({kBin, "vcd", "t.txt", "-o", "t.vcd"}, dir.str());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("hri-trace: t.txt:3001: not a trace line", 0), 0u) << r.err;
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"t.txt"});
}

TEST(HriTraceCli, VcdBesideTheTraceAndNeverOverAnExistingFileUnlessForced) {
  const TempDir dir("hri-trace-cli");
  write_text(dir / "t.txt", kOneWrite);
  auto r = run_command({kBin, "vcd", "t.txt"}, dir.str());
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> vcd = test::lines_of(dir / "t.vcd");
  ASSERT_FALSE(vcd.empty());
  EXPECT_EQ(vcd[0], "$version");

  // Known other contents, so that a refusal can be told from a silent rewrite.
  write_text(dir / "t.vcd", "mine\n");
  r = run_command({kBin, "vcd", "t.txt"}, dir.str());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "hri-trace: t.vcd exists; give --force to replace it\n");
  EXPECT_EQ(test::lines_of(dir / "t.vcd"), std::vector<std::string>{"mine"});
  EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"t.txt", "t.vcd"}));

  r = run_command({kBin, "vcd", "--force", "t.txt"}, dir.str());
  EXPECT_EQ(r.code, 0) << r.err;
  // Equal line for line to the first conversion, so the dump may hold nothing that changes between
  // runs, such as the current time.
  EXPECT_EQ(test::lines_of(dir / "t.vcd"), vcd);
}

TEST(HriTraceCli, CheckExitsWith1OnAViolationAnd1ForAMissingFile) {
  const TempDir dir("hri-trace-cli");
  write_text(dir / "good.txt", kOneWrite);
  // The strobe never comes down.
  std::string bad = kOneWrite;
  // Cuts from the last line's time to the end. Five lines remain, the fifth being the one that
  // raises the strobe.
  bad.erase(bad.rfind("0.000015"));
  write_text(dir / "bad.txt", bad);
  auto r = run_command({kBin, "check", "good.txt"}, dir.str());
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.rfind("0.000014 LPT1 direction card latched 0x41 (65)\n", 0), 0u) << r.out;
  r = run_command({kBin, "check", "bad.txt"}, dir.str());
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("violation at line 5: the strobe raised here is still high"),
            std::string::npos)
      << r.out;
  r = run_command({kBin, "check", "none.txt"}, dir.str());
  // The same code as for a violation, so only the message on standard error tells the two apart.
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "hri-trace: cannot open none.txt: No such file or directory\n");
}

}  // namespace
}  // namespace hri
