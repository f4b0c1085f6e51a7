// hri-dta, the built program, run on small cases in temporary directories.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/version.h"
#include "config/records.h"
#include "config/startup.h"
#include "support/fakes.h"
#include "support/files.h"
#include "support/locales.h"

namespace hri {
namespace {

namespace fs = std::filesystem;

// Runs the built hri-dta as a child process and checks what it prints, how it exits and what it
// leaves on disk. The helpers come first: one forks and executes the program in a given directory
// and gathers both streams, and the fixture binds it to a temporary directory of the test's own.
// Tests then feed it arguments, often a copy of one sample command line with a value replaced, and
// compare the result with expected text or bytes. Exit code 0 stands for done, 1 for a file that
// could not be read or written as asked, and 2 for arguments that were refused. A code of -1 means
// that the program was not started.
struct Result {
  int code = -1;
  std::string out, err;
};

// Reads until end of file, which comes only when every write end of the pipe is closed. The caller
// must therefore close its own copies first, or this would wait forever after the child has ended.
// A read error also ends the loop, and what came before it is returned.
std::string read_all(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
  return s;
}

// Runs bin/hri-dta with args in dir; file_size_limit > 0 caps the size of
// any file it writes (a write beyond fails as on a full disk); as_nobody
// runs it as user nobody (the test must run as root; code 126 if not).
Result hri_dta(const fs::path& dir, const std::vector<std::string>& args,
               long file_size_limit = 0, bool as_nobody = false) {
  // Built before the fork, so that the child's argv can point into it.
  const std::string bin = std::string(HRI_BIN_DIR) + "/hri-dta";
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
  const pid_t pid = ::fork();
  // The child leaves by _exit on every failure, so it never returns into the test runner or
  // flushes output buffers copied from the parent.
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]);
    ::close(err[0]);
    // Done while the child still has the test's own rights. Relative file names in args are then
    // resolved in dir.
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    // The order matters: once setuid has given up root, the groups can no longer be changed. If a
    // step fails the child stops, since running on with the old rights would test something else.
    if (as_nobody && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(126);
    // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which kills by default. Ignored signals stay ignored
    // across execv, so the program sees its write fail instead and can report it.
    if (file_size_limit > 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit lim{static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
      ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    // execv wants pointers to non-const char but doesn't change the strings, hence the casts. The
    // list must end with a null pointer.
    std::vector<char*> argv{const_cast<char*>(bin.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(bin.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  // The parent's write ends are closed by now, so each read below ends when the child's side
  // closes.
  Result r;
  r.out = read_all(out[0]);
  r.err = read_all(err[0]);
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Death by a signal gives 128 plus its number, as in a shell: a segmentation fault (11) gives
  // 139, which can't pass for an expected 0, 1 or 2.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// A file that can't be opened gives an empty vector, so tests compare the content or the size and
// don't rely on an error here.
std::vector<std::uint8_t> file_bytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Sorted because a directory is listed in no particular order. Subdirectories are named too, but
// not what they hold.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each option is followed directly by its value. Tests rely on this when they replace the element
// after an option, and on --guard and its value being the last two when they cut them off.
const std::vector<std::string> kSampleConstants = {
    "constants", "--base",    "20",  "--top",   "200", "--per-degree", "0.5", "--ccw-stop",
    "180",       "--cw-stop", "180", "--guard", "4"};

// The left side is taken by value, so adding to kSampleConstants changes a copy and leaves the
// shared list alone.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// An environment variable set for a scope (the programs run then inherit
// it), put back as it was after.
class ScopedEnv {
 public:
  // Only the pointer to the name is kept, so the name must outlive the object; the callers pass
  // literals.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    // Copied at once, since the setenv below may make the pointer from getenv invalid.
    if (had_) old_ = old;
    ::setenv(name, value, 1);
  }
  // A variable that was unset is removed again, which is not the same as setting it to an empty
  // string.
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }
  // A copy would restore the variable a second time, perhaps over a newer value.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// GoogleTest makes a new fixture object for each test, so files written by one test are not seen
// by another through dir.
class HriDtaTest : public ::testing::Test {
 protected:
  Result run(const std::vector<std::string>& args, long limit = 0) {
    return hri_dta(dir, args, limit);
  }
  // The stream is a temporary: it is flushed and closed at the end of the statement, so the
  // content is in the file before the program is run. A file already there is replaced.
  void put(const std::string& name, const std::string& content) {
    std::ofstream(dir / name, std::ios::binary) << content;
  }
  // Must stay declared before dir, which is initialised from it.
  const test::TempDir tmp{"hri-dta"};
  const fs::path dir = tmp.path();
};

// The first byte is the exponent, with 81 hex for 1 up to but not including 2; the last byte holds
// the sign in its top bit and the highest fraction bits. For -90.5, 87 hex means times 64, and
// 90.5 / 64 = 1.4140625. The fraction times 128 is 53, or 35 hex, and the sign makes it B5.
TEST_F(HriDtaTest, EncodeAndDecode) {
  struct Case {
    const char *number, *bytes, *shown;
  };
  // 1e-40 is below the smallest value the form can hold, so it becomes zero and decodes as 0, not
  // as the number given.
  for (const Case& c :
       {Case{"0.1", "7D CD CC CC CC 4C", "0.1"}, Case{"1000", "8A 00 00 00 00 7A", "1000"},
        Case{"-90.5", "87 00 00 00 00 B5", "-90.5"}, Case{"0", "00 00 00 00 00 00", "0"},
        Case{"1.5e2", "88 00 00 00 00 16", "150"}, Case{"+255", "88 00 00 00 00 7F", "255"},
        Case{"1e-40", "00 00 00 00 00 00", "0"}}) {
    SCOPED_TRACE(c.number);
    const Result e = run({"encode", c.number});
    EXPECT_EQ(e.code, 0) << e.err;
    EXPECT_EQ(e.out, std::string(c.bytes) + "\n");
    const Result d = run({"decode", c.bytes});
    EXPECT_EQ(d.code, 0) << d.err;
    EXPECT_EQ(d.out, std::string(c.shown) + "\n");
  }
  // Six bytes may come as separate arguments, as one with spaces or as one run of digits, in
  // either letter case.
  EXPECT_EQ(run({"decode", "7d", "cd", "cc", "cc", "cc", "4c"}).out, "0.1\n");
  EXPECT_EQ(run({"decode", "7DCDCCCCCC4C"}).out, "0.1\n");
  // A zero exponent byte means 0, whatever the other five bytes hold.
  EXPECT_EQ(run({"decode", "00 FF FF FF FF FF"}).out, "0\n");
  // Five bytes, a digit that is not hexadecimal and seven bytes are each refused.
  EXPECT_EQ(run({"decode", "81 00 00 00 00"}).code, 2);
  EXPECT_EQ(run({"decode", "81 00 00 00 00 0G"}).code, 2);
  EXPECT_EQ(run({"decode", "81 00 00 00 00 00 00"}).code, 2);
}

TEST_F(HriDtaTest, SetupWritesTheRecordAndShowReadsIt) {
  Result r = run({"setup"});
  ASSERT_EQ(r.code, 0) << r.err;
  // With no --lpt the port number is 1, and the other fields are those of a default record.
  SetupRecord want;
  want.lpt_number = 1;
  auto bytes = encode_setup_record(want);
  EXPECT_EQ(file_bytes(dir / "ASEMTIED.DTA"),
            std::vector<std::uint8_t>(bytes.begin(), bytes.end()));

  r = run({"setup", "--lpt", "-1", "-o", "other.dta"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Written out by hand, not encoded, to pin the layout: lpt_number comes after two 2-byte
  // integers, at offset 4, and -1 is FF in both bytes.
  std::vector<std::uint8_t> expected(kSetupRecordSize, 0);
  expected[4] = 0xFF;
  expected[5] = 0xFF;
  EXPECT_EQ(file_bytes(dir / "other.dta"), expected);

  r = run({"show", "other.dta"});  // by its size
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "setup_int_1 = 0\nsetup_int_2 = 0\nlpt_number = -1\nsetup_int_4 = 0\nsetup_int_5 = 0\n"
            "setup_real_1 = 0\nsetup_real_2 = 0\nsetup_byte = 0\n");
  // The size fits the setup record exactly, so there is nothing to note on stderr.
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"ASEMTIED.DTA", "other.dta"}));
}

// The forms an option may take: "--name value", "--name=value", and -o's
// value joined to it ("-oFILE") as with any short option.
TEST_F(HriDtaTest, OptionsInEachForm) {
  struct Case {
    std::vector<std::string> args;
    const char* file;
    std::int16_t lpt;
  };
  // A value that starts with a minus, as in "--lpt" "-3", must be taken as the value and not as
  // another option. A closing "--" with nothing after it is accepted. The first case gives no
  // --lpt and so expects the default 1.
  const Case cases[] = {
      {{"setup", "-oA.DTA"}, "A.DTA", 1},
      {{"setup", "--output=B.DTA", "--lpt=-2"}, "B.DTA", -2},
      {{"setup", "--lpt", "-3", "--output", "C.DTA"}, "C.DTA", -3},
      {{"setup", "-o", "D.DTA", "--lpt", "2", "--"}, "D.DTA", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Result r = run(c.args);
    ASSERT_EQ(r.code, 0) << r.err;
    SetupRecord want;
    want.lpt_number = c.lpt;
    const auto bytes = encode_setup_record(want);
    EXPECT_EQ(file_bytes(dir / c.file), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  }
  // Four names and no more: each form wrote to the file it named, and none fell back to
  // ASEMTIED.DTA.
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"A.DTA", "B.DTA", "C.DTA", "D.DTA"}));
}

TEST_F(HriDtaTest, ConstantsAreWrittenShownAndLoadedByTheStartUp) {
  Result r = run(kSampleConstants);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");  // no warning for these
  AzimuthConstants c;
  c.command_base = Real(20);
  c.command_top = Real(200);
  c.command_per_degree = Real(0.5L);
  c.ccw_stop_direction = Real(180);
  c.cw_stop_direction = Real(180);
  c.guard_band = Real(4);
  // Fields not assigned keep their defaults, so the comparison covers leading_integer too.
  auto bytes = encode_constants_record(c);
  EXPECT_EQ(file_bytes(dir / "ROTAOPAR.DTA"),
            std::vector<std::uint8_t>(bytes.begin(), bytes.end()));

  r = run({"show", "ROTAOPAR.DTA"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "leading_integer = 0\ncommand_base = 20\ncommand_top = 200\ncommand_per_degree = 0.5\n"
            "ccw_stop_direction = 180\ncw_stop_direction = 180\nguard_band = 4\n");

  // The start-up reads both records from dir, so the setup record is written next to the
  // constants, with 2 to tell it from the default 1.
  ASSERT_EQ(run({"setup", "--lpt", "2"}).code, 0);
  test::TestConsole t;
  // Queued beforehand, because the test gets control back only after the start-up has ended.
  t.keys.key(' ');
  StationConfig cfg;
  EXPECT_EQ(t.run([&] { cfg = configuration_startup(t.con, dir); }), 0);
  EXPECT_EQ(cfg.setup.lpt_number, 2);
  // Both values are exact in binary, so the 6-byte form loses nothing and == is a fair comparison.
  EXPECT_EQ(cfg.constants.command_per_degree.value(), 0.5L);
  EXPECT_EQ(cfg.constants.guard_band.value(), 4.0L);
  // Checks that the loaded numbers also reach the screen: the factor 0.5 with four decimals and
  // the base 20 as a whole number.
  EXPECT_TRUE(test::CellsAre(t.screen(), 1, 17,
                             "         Suuntarotaattorin komento  = 0.5000 * D +  20", 11));
}

TEST_F(HriDtaTest, NeverOverwritesWithoutForce) {
  put("ASEMTIED.DTA", "keep me");
  put("ROTAOPAR.DTA", "keep me too");
  Result r = run({"setup", "--lpt", "1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
  r = run(kSampleConstants);
  EXPECT_EQ(r.code, 1);
  // The temporary vector lives until the end of the full expression, so its data is still there
  // while the string copies it.
  const std::string kept(reinterpret_cast<const char*>(file_bytes(dir / "ASEMTIED.DTA").data()), 7);
  EXPECT_EQ(kept, "keep me");
  // 11 is the length of "keep me too"; a constants record would be 38 bytes.
  EXPECT_EQ(file_bytes(dir / "ROTAOPAR.DTA").size(), 11u);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"ASEMTIED.DTA", "ROTAOPAR.DTA"}));

  r = run(kSampleConstants + std::vector<std::string>{"--force"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(file_bytes(dir / "ROTAOPAR.DTA").size(), kConstantsRecordSize);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"ASEMTIED.DTA", "ROTAOPAR.DTA"}));
}

// The old file must survive a write that fails part-way, even when --force allows replacing it.
// The second half tries targets that can't be written at all.
TEST_F(HriDtaTest, AFailedWriteLosesNothing) {
  put("ROTAOPAR.DTA", "the old constants");
  // Room for 10 bytes only: the 38-byte record can't be written.
  Result r = run(kSampleConstants + std::vector<std::string>{"--force"}, 10);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("ROTAOPAR.DTA"), std::string::npos) << r.err;
  // Still the 17 bytes of the old text. Had the file been opened for writing in place, it would
  // hold 10 bytes at most.
  EXPECT_EQ(file_bytes(dir / "ROTAOPAR.DTA").size(), 17u);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"ROTAOPAR.DTA"});  // no temporary left

  fs::create_directory(dir / "taken");
  put("taken/x", "");
  // With --force given, the refusal must come from the target being a directory, not from the rule
  // against overwriting.
  r = run(kSampleConstants + std::vector<std::string>{"--force", "-o", "taken"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(fs::is_directory(dir / "taken"));
  r = run(kSampleConstants + std::vector<std::string>{"-o", "no/such/dir/ROTAOPAR.DTA"});
  EXPECT_EQ(r.code, 1);
  // No part of the missing path was created, and no temporary file was left by the three failures.
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"ROTAOPAR.DTA", "taken"}));
}

// A number is rounded to the 6-byte real from its own digits, not from a
// long double read to the nearest first: one just below a half of the last
// place stays below it (1 + 2^-40 less a little gives 1; the largest
// magnitude plus a half place less a little gives the largest), the half
// itself goes away from zero.
TEST_F(HriDtaTest, NumbersAreRoundedFromTheirOwnDigits) {
  struct Case {
    const char *number, *bytes;  // bytes empty: refused as too large
  };
  // At 1 the last place is 2^-39, so 1 + 2^-40 lies exactly half-way and goes up to 81 01. The
  // version ending in 4999... is nearer to 1, but a long double would round it to the half first
  // and then go up wrongly. At the top end the half would carry past exponent byte FF, so it is
  // refused as too large.
  for (const Case& c : {
           Case{"1.0000000000009094947017729282379150390624999999999999", "81 00 00 00 00 00"},
           Case{"1.0000000000009094947017729282379150390625", "81 01 00 00 00 00"},
           Case{"-1.0000000000009094947017729282379150390624999999999999", "81 00 00 00 00 80"},
           Case{"-1.0000000000009094947017729282379150390625", "81 01 00 00 00 80"},
           Case{"1.7014118346039e38", "FF FF FF FF FF 7F"},
           Case{"1.7014118346039186047923196744870291046399e38", "FF FF FF FF FF 7F"},
           Case{"-1.7014118346039186047923196744870291046399e38", "FF FF FF FF FF FF"},
           Case{"1.70141183460391860479231967448702910464e38", ""},
       }) {
    SCOPED_TRACE(c.number);
    const Result r = run({"encode", c.number});
    if (*c.bytes == '\0') {
      EXPECT_EQ(r.code, 2);
      EXPECT_NE(r.err.find("too large"), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.out, std::string(c.bytes) + "\n");
    }
  }
}

// A Finnish locale, whose decimal separator is a comma, changes nothing:
// numbers are read and printed with a point, and a comma is refused.
TEST_F(HriDtaTest, TheLocaleChangesNoNumber) {
  std::string why;
  const std::string locales = test::test_locale_dir(&why);
  // Stops here if the locales are not to be had: the program would then stay in its default
  // locale, and the checks would pass without testing anything.
  ASSERT_FALSE(locales.empty()) << why;
  const ScopedEnv locpath("LOCPATH", locales.c_str());
  for (const char* locale : {"fi_FI.UTF-8", "fi_FI.ISO-8859-15"}) {
    SCOPED_TRACE(locale);
    // LC_ALL overrides LANG and the other LC_ variables of whoever runs the test. It is put back
    // at the end of each pass.
    const ScopedEnv all("LC_ALL", locale);
    EXPECT_EQ(run({"encode", "0.5"}).out, "80 00 00 00 00 00\n");
    EXPECT_EQ(run({"decode", "7D CD CC CC CC 4C"}).out, "0.1\n");
    EXPECT_EQ(run({"encode", "0,5"}).code, 2);
    // --force is needed from the second locale on, since the first pass left the file there.
    ASSERT_EQ(run(kSampleConstants + std::vector<std::string>{"--force"}).code, 0);
    EXPECT_NE(run({"show", "ROTAOPAR.DTA"}).out.find("command_per_degree = 0.5\n"),
              std::string::npos);
  }
}

// A bad value must be found before any file is opened for writing: each refusal ends with 2, names
// the option at fault, and dir is still empty at the end.
TEST_F(HriDtaTest, MalformedNumbersAreRefused) {
  const std::vector<std::string> options = {"--base",     "--top",     "--per-degree",
                                            "--ccw-stop", "--cw-stop", "--guard"};
  // Besides plain garbage, the list holds forms that C's strtod accepts in full, such as 0x10, nan
  // and inf, and 1e39, which is well formed but too large. "--" must be taken as a bad value and
  // not as the end of the options.
  for (const std::string bad :
       {"1,5", "abc", "", "0x10", "nan", "inf", "1e39", "12abc", "1.2.3", "--"}) {
    for (const auto& option : options) {
      std::vector<std::string> args = kSampleConstants;
      // Every option in the list occurs in the sample arguments, so the search can't reach the end
      // and the element after it is its value.
      const auto at = std::find(args.begin(), args.end(), option);
      *(at + 1) = bad;
      const Result r = run(args);
      EXPECT_EQ(r.code, 2) << option << " " << bad;
      EXPECT_NE(r.err.find(option), std::string::npos) << r.err;
    }
  }
  for (const std::string bad : {"1.5", "70000", "-40000", "x", ""}) {
    const Result r = run({"setup", "--lpt", bad});
    EXPECT_EQ(r.code, 2) << bad;
    EXPECT_NE(r.err.find("--lpt"), std::string::npos) << r.err;
  }
  EXPECT_EQ(run({"encode", "abc"}).code, 2);
  // 2e38 would still fit a 4-byte IEEE float, but the 6-byte real ends at about 1.7e38.
  EXPECT_EQ(run({"encode", "2e38"}).code, 2);
  EXPECT_TRUE(names_in(dir).empty());
}

TEST_F(HriDtaTest, UsageErrors) {
  std::vector<std::string> no_guard = kSampleConstants;
  // Drops "--guard" and "4", the last two arguments.
  no_guard.resize(no_guard.size() - 2);
  Result r = run(no_guard);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("missing --guard"), std::string::npos) << r.err;
  // The empty list runs the program with no arguments at all. Giving --lpt twice is an error too,
  // and not a case of the last one winning.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {},
           {"frobnicate"},
           {"setup", "--lpt"},
           {"setup", "--colour", "3"},
           {"setup", "extra"},
           {"setup", "--lpt", "1", "--lpt", "2"},
           {"show"},
           {"show", "a", "b"},
           {"encode"},
           {"encode", "1", "2"},
           {"decode"},
       }) {
    std::string line;
    for (const auto& a : args) line += a + " ";
    r = run(args);
    EXPECT_EQ(r.code, 2) << line;
    EXPECT_FALSE(r.err.empty()) << line;
  }
  EXPECT_TRUE(names_in(dir).empty());
}

TEST_F(HriDtaTest, HelpOnEveryCommand) {
  for (const std::string command : {"", "show", "setup", "constants", "encode", "decode"}) {
    std::vector<std::string> args;
    if (!command.empty()) args.push_back(command);
    args.push_back("--help");
    const Result r = run(args);
    EXPECT_EQ(r.code, 0) << command;
    // rfind with position 0 can match only at the start, so this asks whether the output begins
    // with the usage line.
    EXPECT_EQ(r.out.rfind("Usage: hri-dta " + (command.empty() ? "COMMAND" : command), 0), 0u)
        << r.out;
  }
  EXPECT_TRUE(names_in(dir).empty());
}

// Questionable constants are still written and the exit code stays 0; the warning on stderr is the
// only difference.
TEST_F(HriDtaTest, WarnsAboutConstantsThatCanGoWrong) {
  struct Case {
    std::vector<std::string> changes;  // option, value
    const char* warning;               // nullptr: none
  };
  // The expected figures fit a range that starts at base plus guard and ends at the lower of top
  // minus guard and base plus 360 degrees' worth. For 100 and 300: 100 + 4 = 104, and 100 + 360 *
  // 0.5 = 280, which is below 296. A top of 255.4 gives no warning, because 255.4 - 4 = 251.4 is
  // inside 0..255.
  const Case cases[] = {
      {{}, nullptr},
      {{"--base", "100", "--top", "300"}, "from 104.0 to 280.0, outside 0..255"},
      {{"--base", "-10", "--top", "170"}, "outside 0..255"},
      {{"--top", "300", "--per-degree", "1"}, "to 296.0, outside 0..255"},
      {{"--top", "255.4", "--per-degree", "0.66"}, nullptr},
      {{"--base", "200", "--top", "20"}, "is not above --base"},
      {{"--per-degree", "0"}, "--per-degree is 0"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = kSampleConstants;
    // Changes come in pairs, so the step is 2. Options not named keep the sample's values, among
    // them a guard of 4.
    for (std::size_t i = 0; i < c.changes.size(); i += 2)
      *(std::find(args.begin(), args.end(), c.changes[i]) + 1) = c.changes[i + 1];
    // All cases write the same ROTAOPAR.DTA, so those after the first would be refused without it.
    args.push_back("--force");
    const Result r = run(args);
    SCOPED_TRACE(testing::PrintToString(c.changes));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(file_bytes(dir / "ROTAOPAR.DTA").size(), kConstantsRecordSize);
    if (c.warning == nullptr) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find("warning"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
    }
  }
}

TEST_F(HriDtaTest, ShowChoosesTheRecordByNameOrSize) {
  // 30 bytes match neither the 23 of a setup record nor the 38 of a constants record, and the name
  // tells nothing either, so the user has to choose.
  put("odd.bin", std::string(30, '\0'));
  Result r = run({"show", "odd.bin"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("--setup or --constants"), std::string::npos) << r.err;
  r = run({"show", "--setup", "odd.bin"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("lpt_number = 0\n"), std::string::npos);
  // 30 - 23 = 7. Bytes left over are noted but don't make the command fail, while a file too short
  // does.
  EXPECT_NE(r.err.find("7 bytes after"), std::string::npos) << r.err;

  put("rotaopar.dta", std::string(37, '\0'));  // named as the constants file, one byte short
  r = run({"show", "rotaopar.dta"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("fewer than the 38-byte"), std::string::npos) << r.err;
  EXPECT_EQ(run({"show", "missing.dta"}).code, 1);
  EXPECT_EQ(run({"show", "."}).code, 1);
}

// show reads a write-protected file and says that ROTAKO counts it as
// missing: by the permission bits, and for a user who may not write the
// file whatever its bits (root's file shown by nobody).
TEST_F(HriDtaTest, ShowNotesAFileRotakoCountsAsMissing) {
  struct Case {
    const char* what;
    mode_t mode;
    bool as_nobody;
    bool noted;
  };
  // The first case holds even when the tests run as root, who could write the file despite mode
  // 0444: the bits alone are enough for the note.
  const Case cases[] = {
      {"read-only", 0444, false, true},
      {"writable", 0644, false, false},
      {"another user's", 0644, true, true},
  };
  // Lets user nobody enter the directory and reach the file by name.
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  ASSERT_EQ(run({"setup"}).code, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only root can switch to another user. The other cases still run.
    if (c.as_nobody && ::geteuid() != 0) continue;  // no other user's file to make
    ASSERT_EQ(::chmod((dir / "ASEMTIED.DTA").c_str(), c.mode), 0);
    const Result r = hri_dta(dir, {"show", "ASEMTIED.DTA"}, 0, c.as_nobody);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("lpt_number = 1\n"), std::string::npos) << r.out;
    // Kept as a bool so that the writable case can demand that the note is absent.
    const bool noted =
        r.err.find("ASEMTIED.DTA is write-protected; ROTAKO counts it as missing") !=
        std::string::npos;
    EXPECT_EQ(noted, c.noted) << r.err;
  }
}

// A value below the smallest 6-byte real is stored as 0 with a warning,
// however far below: also where even long double holds only 0.
TEST_F(HriDtaTest, EveryValueThatBecomesZeroWarns) {
  struct Case {
    const char* guard;
    bool warns;
  };
  // 1e-4951 is less than half of the smallest x87 long double, so it reads as 0 there, and the
  // loss can be seen only in the digits. Where all digits are 0 the value is a true zero, whatever
  // its exponent or sign, and nothing is lost.
  for (const Case& c : {Case{"1e-50", true}, Case{"5e-999999999999999999999", true},
                        Case{"-5e-999999999999999999999", true}, Case{"1e-4951", true},
                        Case{"0e-999999999999999999999", false}, Case{"0.000", false},
                        Case{"-0", false}}) {
    SCOPED_TRACE(c.guard);
    std::vector<std::string> args = kSampleConstants;
    *(std::find(args.begin(), args.end(), "--guard") + 1) = c.guard;
    args.push_back("--force");
    const Result r = run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    // The warning repeats the number as it was typed, not as it was converted.
    const bool warned =
        r.err.find(std::string("warning: --guard: ") + c.guard +
                   " is below the smallest 6-byte real and is stored as 0") != std::string::npos;
    EXPECT_EQ(warned, c.warns) << r.err;
    const auto bytes = file_bytes(dir / "ROTAOPAR.DTA");
    ASSERT_EQ(bytes.size(), kConstantsRecordSize);
    // guard_band is the last field, after a 2-byte integer and five reals: 2 + 5 * 6 = 32. All six
    // bytes must be 0, so a negative number leaves no sign bit behind.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 32, bytes.end()),
              std::vector<std::uint8_t>(6, 0));
  }
  // encode says so too.
  const Result e = run({"encode", "1e-50"});
  EXPECT_EQ(e.out, "00 00 00 00 00 00\n");
  EXPECT_NE(e.err.find("warning: encode: 1e-50 is below the smallest 6-byte real"),
            std::string::npos)
      << e.err;
}

// lpt_number is a 16-bit integer: its two ends are stored as given, one
// beyond is refused and nothing written (32768 would be -32768, LPT2).
TEST_F(HriDtaTest, TheEndsOfTheSixteenBitPortNumber) {
  struct Case {
    const char* lpt;
    int code;
    std::uint8_t low, high;
  };
  // The low byte comes first: 32767 is 7FFF hex and is stored as FF 7F. 65535 would fit 16 bits
  // without a sign, but it is refused and not turned into -1.
  for (const Case& c : {Case{"32767", 0, 0xFF, 0x7F}, Case{"-32768", 0, 0x00, 0x80},
                        Case{"+1", 0, 0x01, 0x00}, Case{"32768", 2, 0, 0},
                        Case{"-32769", 2, 0, 0}, Case{"65535", 2, 0, 0}}) {
    SCOPED_TRACE(c.lpt);
    // Each pass must create the file anew: there is no --force, and one left from the pass before
    // would spoil the check that a refusal writes nothing.
    fs::remove(dir / "S.DTA");
    const Result r = run({"setup", "--lpt", c.lpt, "-o", "S.DTA"});
    EXPECT_EQ(r.code, c.code) << r.err;
    if (c.code != 0) {
      EXPECT_NE(r.err.find(std::string("--lpt: ") + c.lpt + " is outside -32768..32767"),
                std::string::npos)
          << r.err;
      EXPECT_FALSE(fs::exists(dir / "S.DTA"));
      continue;
    }
    const auto bytes = file_bytes(dir / "S.DTA");
    ASSERT_EQ(bytes.size(), kSetupRecordSize);
    EXPECT_EQ(bytes[4], c.low);
    EXPECT_EQ(bytes[5], c.high);
  }
}

TEST_F(HriDtaTest, VersionAndHelpEndWithZero) {
  Result r = run({"--version"});
  EXPECT_EQ(r.code, 0);
  // The number comes from the same constant the test is built with, so a new version needs no
  // change here.
  EXPECT_EQ(r.out, std::string("hri-dta ") + kVersion + "\n");
  EXPECT_EQ(r.err, "");
  r = run({"--help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("hri-dta --version"), std::string::npos) << r.out;
  EXPECT_TRUE(names_in(dir).empty());
}

}  // namespace
}  // namespace hri
