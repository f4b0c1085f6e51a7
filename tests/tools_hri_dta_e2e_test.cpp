// SPDX-License-Identifier: GPL-2.0-or-later
// hri-dta, the built program, on its commands and files: the records written
// and shown, the forms of an option, never overwriting, a failed write, usage
// errors, help, and what show says of a file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/version.h"
#include "config/real48.h"
#include "config/records.h"
#include "config/startup.h"
#include "support/fakes.h"
#include "support/hri_dta.h"

namespace hri::test {
namespace {

namespace fs = std::filesystem;
using Result = DtaResult;

// With no options, setup takes port 1 and the name ASEMTIED.DTA. Two ways of checking are used:
// the first file is compared with the encoder's output, the second with bytes laid out by hand.
TEST_F(HriDtaTest, SetupWritesTheRecordAndShowReadsIt) {
  Result r = run({"setup"});
  ASSERT_EQ(r.code, 0) << r.err;
  SetupRecord want;
  want.lpt_number = 1;
  auto bytes = encode_setup_record(want);
  EXPECT_EQ(file_bytes(dir / "ASEMTIED.DTA"),
            std::vector<std::uint8_t>(bytes.begin(), bytes.end()));

  r = run({"setup", "--lpt", "-1", "-o", "other.dta"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Built without encode_setup_record, so a field moved in both the encoder and the program would
  // still be noticed. lpt_number follows two 16-bit integers, hence bytes 4 and 5, and -1 in two's
  // complement is FF FF.
  std::vector<std::uint8_t> expected(kSetupRecordSize, 0);
  expected[4] = 0xFF;
  expected[5] = 0xFF;
  EXPECT_EQ(file_bytes(dir / "other.dta"), expected);

  // other.dta is not one of the two known names, so its 23 bytes decide that it is a setup record.
  r = run({"show", "other.dta"});  // by its size
  EXPECT_EQ(r.code, 0) << r.err;
  constexpr const char* kUnused = "# not used by these programs\n";
  // The whole text is compared, padding included: name, value and blanks fill 31 characters so
  // that the remarks line up. A change of wording or column in show must be made here too.
  EXPECT_EQ(r.out, std::string("setup_int_1 = 0                ") + kUnused +
                       "setup_int_2 = 0                " + kUnused +
                       "lpt_number = -1                # the parallel port: 1 is LPT1, any other "
                       "number LPT2\n"
                       "setup_int_4 = 0                " +
                       kUnused + "setup_int_5 = 0                " + kUnused +
                       "setup_real_1 = 0               " + kUnused +
                       "setup_real_2 = 0               " + kUnused +
                       "setup_byte = 0                 " + kUnused);
  EXPECT_EQ(r.err, "");
  // The full listing also shows that no temporary file stays behind after a write.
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
  // The first case gives no --lpt and so expects the default 1. The last ends with a bare "--",
  // which must be accepted with nothing after it.
  const Case cases[] = {
      {{"setup", "-oA.DTA"}, "A.DTA", 1},
      {{"setup", "--output=B.DTA", "--lpt=-2"}, "B.DTA", -2},
      {{"setup", "--lpt", "-3", "--output", "C.DTA"}, "C.DTA", -3},
      {{"setup", "-o", "D.DTA", "--lpt", "2", "--"}, "D.DTA", 2},
  };
  // The cases share one directory, and each needs its own file name: a second write to the same
  // name would be refused without --force.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Result r = run(c.args);
    ASSERT_EQ(r.code, 0) << r.err;
    SetupRecord want;
    want.lpt_number = c.lpt;
    const auto bytes = encode_setup_record(want);
    EXPECT_EQ(file_bytes(dir / c.file), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  }
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"A.DTA", "B.DTA", "C.DTA", "D.DTA"}));
}

// A negative number is an option's value in either form, and an argument
// where it stands alone, before or after the options.
TEST_F(HriDtaTest, NegativeNumbersAreValuesAndArguments) {
  // The options come in another order than the record's fields, and -.5 has no digit before its
  // point; show prints it as -0.5.
  Result r = run({"constants", "--ccw-stop", "-3.5", "--base", "-1", "--top=-.5", "--per-degree",
                  "-0.25", "--cw-stop", "-360", "--guard", "-2"});
  ASSERT_EQ(r.code, 0) << r.err;
  r = run({"show", "ROTAOPAR.DTA"});
  // The newline put before each name ties it to the start of a line, which works because
  // leading_integer is the first line shown. The blank after each value keeps -1 from matching
  // -10.
  for (const char* shown :
       {"command_base = -1 ", "command_top = -0.5 ", "command_per_degree = -0.25 ",
        "ccw_stop_direction = -3.5 ", "cw_stop_direction = -360 ", "guard_band = -2 "})
    EXPECT_NE(r.out.find(std::string("\n") + shown), std::string::npos) << shown << r.out;
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"encode", "-3.5"}, {"encode", "--", "-3.5"}, {"encode", "-3.5", "--"}}) {
    r = run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    // -3.5 is -1.75 * 2^1: the exponent byte is 81h + 1 = 82h, and the last byte holds the
    // fraction .75 as 60h with the sign bit 80h added, E0h.
    EXPECT_EQ(r.out, "82 00 00 00 00 E0\n");
  }
  // Only a dash that begins a number makes an argument; -x is still taken as an option, even after
  // an argument.
  r = run({"encode", "-3.5", "-x"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("unknown option -x"), std::string::npos) << r.err;
}

// Follows one set of constants all the way: command line, file, show, then the start-up code
// reading the same directory and putting the formula on its screen.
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
  auto bytes = encode_constants_record(c);
  EXPECT_EQ(file_bytes(dir / "ROTAOPAR.DTA"),
            std::vector<std::uint8_t>(bytes.begin(), bytes.end()));

  r = run({"show", "ROTAOPAR.DTA"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "leading_integer = 0            # not used by these programs\n"
            "command_base = 20              # control number at the counter-clockwise stop\n"
            "command_top = 200              # upper limit of the control number\n"
            "command_per_degree = 0.5       # control-number units per degree\n"
            "ccw_stop_direction = 180       # direction of the counter-clockwise stop\n"
            "cw_stop_direction = 180        # direction of the clockwise stop\n"
            "guard_band = 4                 # margin beside each stop, in control-number units\n");

  // Puts the setup file beside the constants, with port 2 rather than the default 1, so that the
  // value checked below must have come from this file.
  ASSERT_EQ(run({"setup", "--lpt", "2"}).code, 0);
  test::TestConsole t;
  // The key is queued before the start-up runs, as nothing can type it once run has begun.
  t.keys.key(' ');
  StationConfig cfg;
  EXPECT_EQ(t.run([&] { cfg = configuration_startup(t.con, dir); }), 0);
  EXPECT_EQ(cfg.setup.lpt_number, 2);
  // 0.5 and 4 are exact in binary, so comparing for equality is sound; a value such as 0.1 would
  // come back rounded to the 6-byte real.
  EXPECT_EQ(cfg.constants.command_per_degree.value(), 0.5L);
  EXPECT_EQ(cfg.constants.guard_band.value(), 4.0L);
  // The line joins two fields of the file: command_per_degree as the factor of D and command_base
  // as the number added.
  EXPECT_TRUE(test::CellsAre(t.screen(), 1, 17,
                             "         Suuntarotaattorin komento  = 0.5000 * D +  20", 11));
}

// An existing file named without -o has the fields given changed in place;
// every other byte stays as it was (a field ROTAKO does not use, a real no
// encoder would write, bytes after the record), and so do its permission
// bits.
class HriDtaChange : public HriDtaTest {
 protected:
  // Lays down both files with contents that decoding and encoding a whole record would not give
  // back, and keeps the same bytes in constants_ and setup_ for the tests to compare with.
  void SetUp() override {
    AzimuthConstants c;
    c.command_base = Real(20);
    c.command_top = Real(200);
    c.command_per_degree = Real(0.5L);
    c.ccw_stop_direction = Real(180);
    c.cw_stop_direction = Real(180);
    c.guard_band = Real(4);
    const auto record = encode_constants_record(c);
    constants_.assign(record.begin(), record.end());
    // Integers are stored low byte first, so this makes leading_integer 7.
    constants_[0] = 7;   // leading_integer
    // The offset is 2 for the integer plus four reals of 6 bytes, 26. A real with exponent byte 0
    // reads as 0 whatever follows, so a program that encoded it again would turn the FF bytes into
    // 00.
    constants_[26] = 0;  // cw_stop_direction: 0 by its exponent,
    std::fill(constants_.begin() + 27, constants_.begin() + 32, 0xFF);  // the rest kept
    constants_ += "XY";                                                 // after the record
    put("ROTAOPAR.DTA", constants_);
    SetupRecord r;
    r.setup_int_1 = 11;
    r.lpt_number = 1;
    r.setup_byte = 0x5A;
    const auto setup = encode_setup_record(r);
    setup_.assign(setup.begin(), setup.end());
    put("ASEMTIED.DTA", setup_);
    // Done after put, since the file must exist. 0640 is unlike the 0644 that new files commonly
    // get, so a replacement file made without copying the mode would show.
    ASSERT_EQ(::chmod((dir / "ROTAOPAR.DTA").c_str(), 0640), 0);
  }
  std::string bytes_of(const char* name) {
    const auto b = file_bytes(dir / name);
    return std::string(b.begin(), b.end());
  }
  // The bytes of v as a 6-byte real.
  static std::string real_bytes(long double v) {
    const auto b = encode_real48(Real(v));
    return std::string(b.begin(), b.end());
  }
  // What SetUp wrote to ROTAOPAR.DTA (40 bytes, the record and "XY") and ASEMTIED.DTA (23 bytes).
  // Tests patch a copy for a change that succeeds and compare these as they are for one that must
  // not.
  std::string constants_, setup_;
};

TEST_F(HriDtaChange, ChangesOnlyTheFieldsGiven) {
  // The file name stands between the options, so its place among them must not matter.
  Result r = run({"constants", "--guard", "6", "ROTAOPAR.DTA", "--base=-1"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The message lists the fields in the record's order, not the command line's: --guard was given
  // first but comes last.
  EXPECT_EQ(r.out, "Changed ROTAOPAR.DTA: command_base = -1, guard_band = 6\n");
  EXPECT_EQ(r.err, "");
  std::string want = constants_;
  // command_base starts right after the 2-byte integer; guard_band is the sixth real, at 2 + 5 * 6
  // = 32. The rest of want, the odd zero and the "XY" included, stays as SetUp made it.
  want.replace(2, 6, real_bytes(-1));
  want.replace(32, 6, real_bytes(6));
  EXPECT_EQ(bytes_of("ROTAOPAR.DTA"), want);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "ROTAOPAR.DTA").c_str(), &st), 0);
  // The mask drops the file type that st_mode also carries and keeps the permission, set-id and
  // sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  r = run({"setup", "ASEMTIED.DTA", "--lpt", "2"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Changed ASEMTIED.DTA: lpt_number = 2\n");
  want = setup_;
  // Going from 1 to 2 alters only the low byte of lpt_number; byte 5 is 0 before and after.
  want[4] = 2;
  EXPECT_EQ(bytes_of("ASEMTIED.DTA"), want);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"ASEMTIED.DTA", "ROTAOPAR.DTA"}));
}

// The warnings are those of the constants as changed.
TEST_F(HriDtaChange, WarnsAboutTheConstantsAsChanged) {
  // These runs build on each other: the first leaves 300 and 1 in the file, the second puts 200
  // and 0.5 back and must then be silent. A warning doesn't stop the change, so the code is 0.
  Result r = run({"constants", "--top", "300", "--per-degree", "1", "ROTAOPAR.DTA"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("warning: the constants can give control numbers"), std::string::npos)
      << r.err;
  r = run({"constants", "--top", "200", "--per-degree", "0.5", "ROTAOPAR.DTA"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  r = run({"constants", "--per-degree", "0", "ROTAOPAR.DTA"});
  EXPECT_NE(r.err.find("--per-degree is 0"), std::string::npos) << r.err;
}

// A change that can't be made leaves the file as it was, and no other.
TEST_F(HriDtaChange, ARefusedOrFailedChangeLeavesTheFile) {
  // Code 2 is for a command line that is wrong in itself, code 1 for one that fails on the file it
  // names. A setup change to ROTAOPAR.DTA must be refused although its 40 bytes have room for a
  // 23-byte record.
  const struct {
    std::vector<std::string> args;
    int code;
    const char* says;
  } cases[] = {
      {{"constants", "ROTAOPAR.DTA"}, 2, "give the fields to change"},
      {{"constants", "--guard", "1", "-o", "x", "ROTAOPAR.DTA"}, 2, "not both"},
      {{"constants", "--guard", "1", "--force", "ROTAOPAR.DTA"}, 2, "not both"},
      {{"constants", "--guard", "x", "ROTAOPAR.DTA"}, 2, "--guard"},
      {{"constants", "--guard", "1", "ROTAOPAR.DTA", "extra"}, 2, "unexpected argument 'extra'"},
      {{"constants", "--guard", "1", "NEW.DTA"}, 1, "-o FILE"},
      {{"setup", "--lpt", "2", "ROTAOPAR.DTA"}, 1, "holds a constants record"},
      {{"constants", "--guard", "1", "ASEMTIED.DTA"}, 1, "fewer than the 38-byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Result r = run(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Room for 10 bytes only: the file can't be written whole.
  const Result r = run({"constants", "--guard", "1", "ROTAOPAR.DTA"}, 10);
  EXPECT_EQ(r.code, 1);
  // Nothing is put back between the cases, so comparing once here covers all of them; the listing
  // shows that neither x nor NEW.DTA was made.
  EXPECT_EQ(bytes_of("ROTAOPAR.DTA"), constants_);
  EXPECT_EQ(bytes_of("ASEMTIED.DTA"), setup_);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"ASEMTIED.DTA", "ROTAOPAR.DTA"}));
}

TEST_F(HriDtaTest, NeverOverwritesWithoutForce) {
  // Neither text is a valid record: the refusal rests on the file being there, not on what it
  // holds.
  put("ASEMTIED.DTA", "keep me");
  put("ROTAOPAR.DTA", "keep me too");
  Result r = run({"setup", "--lpt", "1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
  r = run(kSampleConstants);
  EXPECT_EQ(r.code, 1);
  const std::string kept(reinterpret_cast<const char*>(file_bytes(dir / "ASEMTIED.DTA").data()), 7);
  EXPECT_EQ(kept, "keep me");
  // "keep me too" is 11 characters, while a written record would be 38 bytes.
  EXPECT_EQ(file_bytes(dir / "ROTAOPAR.DTA").size(), 11u);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"ASEMTIED.DTA", "ROTAOPAR.DTA"}));

  r = run(kSampleConstants + std::vector<std::string>{"--force"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(file_bytes(dir / "ROTAOPAR.DTA").size(), kConstantsRecordSize);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"ASEMTIED.DTA", "ROTAOPAR.DTA"}));
}

TEST_F(HriDtaTest, AFailedWriteLosesNothing) {
  put("ROTAOPAR.DTA", "the old constants");
  // Room for 10 bytes only: the 38-byte record can't be written.
  Result r = run(kSampleConstants + std::vector<std::string>{"--force"}, 10);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("ROTAOPAR.DTA"), std::string::npos) << r.err;
  // 17 is the length of the old text: the target is neither emptied nor cut before the new record
  // is complete.
  EXPECT_EQ(file_bytes(dir / "ROTAOPAR.DTA").size(), 17u);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"ROTAOPAR.DTA"});  // no temporary left

  // The directory is given a file, so it is not empty; --force may replace a file but must leave
  // this alone.
  fs::create_directory(dir / "taken");
  put("taken/x", "");
  r = run(kSampleConstants + std::vector<std::string>{"--force", "-o", "taken"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(fs::is_directory(dir / "taken"));
  // Missing directories are not created for the output, as the listing below confirms.
  r = run(kSampleConstants + std::vector<std::string>{"-o", "no/such/dir/ROTAOPAR.DTA"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"ROTAOPAR.DTA", "taken"}));
}

TEST_F(HriDtaTest, UsageErrors) {
  std::vector<std::string> no_guard = kSampleConstants;
  // The sample arguments end with --guard and its value, so dropping two leaves a command that
  // lacks just that option.
  no_guard.resize(no_guard.size() - 2);
  Result r = run(no_guard);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("missing --guard"), std::string::npos) << r.err;
  // An option given twice is an error, not a case of the last one winning, and a command with too
  // many arguments fails like one with too few.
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
  // Some of these lines begin as a valid setup command; a usage error must be found before any
  // file is written.
  EXPECT_TRUE(names_in(dir).empty());
}

TEST_F(HriDtaTest, HelpOnEveryCommand) {
  // The empty name stands for --help with no command, whose usage line says COMMAND in its place.
  for (const std::string command : {"", "show", "setup", "constants", "encode", "decode"}) {
    std::vector<std::string> args;
    if (!command.empty()) args.push_back(command);
    args.push_back("--help");
    const Result r = run(args);
    EXPECT_EQ(r.code, 0) << command;
    // rfind with position 0 can match only at the very start, so this asks whether the output
    // begins with the usage line.
    EXPECT_EQ(r.out.rfind("Usage: hri-dta " + (command.empty() ? "COMMAND" : command), 0), 0u)
        << r.out;
  }
  EXPECT_TRUE(names_in(dir).empty());
}

TEST_F(HriDtaTest, ShowChoosesTheRecordByNameOrSize) {
  // 30 bytes fit neither record (23 or 38) and the name is unknown, so show must ask which one is
  // meant.
  put("odd.bin", std::string(30, '\0'));
  Result r = run({"show", "odd.bin"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("--setup or --constants"), std::string::npos) << r.err;
  r = run({"show", "--setup", "odd.bin"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("lpt_number = 0 "), std::string::npos);
  // 30 - 23 = 7. Bytes left over are noted on the error output, and the record is still shown with
  // code 0.
  EXPECT_NE(r.err.find("7 bytes after"), std::string::npos) << r.err;

  put("rotaopar.dta", std::string(37, '\0'));  // named as the constants file, one byte short
  r = run({"show", "rotaopar.dta"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("fewer than the 38-byte"), std::string::npos) << r.err;
  // A file that isn't there and a directory both end with 1, a failure on the file, not with 2 for
  // usage.
  EXPECT_EQ(run({"show", "missing.dta"}).code, 1);
  EXPECT_EQ(run({"show", "."}).code, 1);
}

// The record is chosen by a name in any letter case (files copied from DOS
// are often lower case) before the size; a single byte after the record is
// noted as any number of them is.
TEST_F(HriDtaTest, ShowTakesALowerCaseNameAndNotesOneTrailingByte) {
  // In the first two cases name and size disagree: 38 zero bytes named asemtied.dta are read as
  // setup, leaving 38 - 23 = 15 over, and 23 bytes named RotaoPar.Dta are refused as too short. A
  // null shown marks the case that must fail.
  const struct {
    const char* name;
    std::size_t size;
    const char* shown;  // a line that shows which record was read
    const char* note;
  } cases[] = {
      {"asemtied.dta", 38, "lpt_number = 0 ", "15 bytes after the 23-byte record"},
      {"RotaoPar.Dta", 23, nullptr, "fewer than the 38-byte constants record"},
      {"rotaopar.dta", 39, "guard_band = 0 ", "has 1 byte after the 38-byte record"},
      {"ASEMTIED.DTA", 24, "setup_byte = 0 ", "has 1 byte after the 23-byte record"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Zero bytes decode as 0 in every field, so the field's name alone tells which record was
    // read.
    put(c.name, std::string(c.size, '\0'));
    const Result r = run({"show", c.name});
    if (c.shown != nullptr) {
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.code, 1);
    }
    EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
    fs::remove(dir / c.name);
  }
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
  const Case cases[] = {
      {"read-only", 0444, false, true},
      {"writable", 0644, false, false},
      {"another user's", 0644, true, true},
  };
  // The user nobody must be able to pass through the directory to reach the file, which a private
  // temporary directory would prevent.
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  ASSERT_EQ(run({"setup"}).code, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only root can run the program as another user; for anyone else this case is skipped and the
    // other two still count.
    if (c.as_nobody && ::geteuid() != 0) continue;  // no other user's file to make
    ASSERT_EQ(::chmod((dir / "ASEMTIED.DTA").c_str(), c.mode), 0);
    // Called directly to say which user to run as; the 0 before it sets no limit on writing.
    const Result r = hri_dta(dir, {"show", "ASEMTIED.DTA"}, 0, c.as_nobody);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("lpt_number = 1 "), std::string::npos) << r.out;
    const bool noted = r.err.find("ASEMTIED.DTA is write-protected; ROTAKO counts it as missing") !=
                       std::string::npos;
    // Compared both ways, so a note on the writable file fails the test as surely as a missing
    // one. When the tests run as root, 0444 doesn't stop writing, and the note then depends on the
    // bits themselves.
    EXPECT_EQ(noted, c.noted) << r.err;
  }
}

TEST_F(HriDtaTest, VersionAndHelpEndWithZero) {
  Result r = run({"--version"});
  EXPECT_EQ(r.code, 0);
  // Compared whole, with kVersion taken from the header, so a new version number needs no change
  // here.
  EXPECT_EQ(r.out, std::string("hri-dta ") + kVersion + "\n");
  EXPECT_EQ(r.err, "");
  r = run({"--help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("hri-dta --version"), std::string::npos) << r.out;
  EXPECT_TRUE(names_in(dir).empty());
}

}  // namespace
}  // namespace hri::test
