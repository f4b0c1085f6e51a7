// SPDX-License-Identifier: GPL-2.0-or-later
// hri-rotctld's line protocol without sockets: the commands by their short
// and long names, their arguments, malformed lines, several commands on a
// line, the decimal comma, and the answers of every command in every form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "rotctld/protocol.h"
#include "support/rotator.h"

namespace hri::rotctld {
namespace {

using test::FakeRotator;

// Every row is one whole command, so parse_command fits. The separator tells the formatters which
// answer form to use: 0 means plain, "+" turns into a newline, and ";", "|" and "," stand for
// themselves.
TEST(RotctldProtocol, ShortAndLongCommandNames) {
  using K = Command::Kind;
  struct Row {
    const char* line;
    K kind;
    char separator;
  };
  // Blank, tab-only and lone "\r" lines must give kEmpty rather than kInvalid, which would be
  // answered with an error. "1" and "_" are command letters here, not arguments. The last row
  // mixes runs of spaces, a tab and a trailing "\r" to show that none of them end up in the
  // arguments.
  const Row rows[] = {
      {"P 90 0", K::kSetPos, 0},
      {"\\set_pos 90 0", K::kSetPos, 0},
      {"p", K::kGetPos, 0},
      {"\\get_pos", K::kGetPos, 0},
      {"S", K::kStop, 0},
      {"\\stop", K::kStop, 0},
      {"_", K::kGetInfo, 0},
      {"\\get_info", K::kGetInfo, 0},
      {"1", K::kDumpCaps, 0},
      {"\\dump_caps", K::kDumpCaps, 0},
      {"\\dump_state", K::kDumpState, 0},
      {"q", K::kQuit, 0},
      {"Q", K::kQuit, 0},
      {"", K::kEmpty, 0},
      {"  \t ", K::kEmpty, 0},
      {"\r", K::kEmpty, 0},
      {"+p", K::kGetPos, '\n'},
      {"+\\get_pos", K::kGetPos, '\n'},
      {";p", K::kGetPos, ';'},
      {"|S", K::kStop, '|'},
      {",_", K::kGetInfo, ','},
      {"p\r", K::kGetPos, 0},
      {"  P  10.5\t-3 \r", K::kSetPos, 0},
  };
  for (const Row& r : rows) {
    const Command c = parse_command(r.line);
    EXPECT_EQ(c.kind, r.kind) << '"' << r.line << '"';
    EXPECT_EQ(c.separator, r.separator) << '"' << r.line << '"';
  }
}

// The numbers are parsed for use, while args keeps the text as sent ("+45", not 45) because
// extended answers echo it. name is the long name even though the short letter was typed.
TEST(RotctldProtocol, SetPosArguments) {
  const Command c = parse_command("P 123.25 +45");
  ASSERT_EQ(c.kind, Command::Kind::kSetPos);
  EXPECT_DOUBLE_EQ(c.azimuth, 123.25);
  EXPECT_DOUBLE_EQ(c.elevation, 45);
  EXPECT_EQ(c.name, "set_pos");
  EXPECT_EQ(c.args, "123.25 +45");
  EXPECT_DOUBLE_EQ(parse_command("P -1e1 0").azimuth, -10);
}

// These fail for different reasons: missing arguments, words that are not numbers, unknown names,
// a prefix with no command, and letters run together ("pp"). strtod by itself would accept "nan",
// "inf" and "0x10", and would turn "1e999" into infinity, so the parser has to refuse them on its
// own account. A direction that is not finite must not reach a rotator.
TEST(RotctldProtocol, MalformedLinesAreInvalid) {
  for (const char* line :
       {"P",        "P 90",    "P abc 0",  "P 90 x",    "P 90,5,0 0", "P 1.000,5 0",
        "P nan 0",  "P inf 0", "P 90 nan", "P 1e999 0", "x",          "\\foo",
        "\\",       "+",       "pp",       "\\quit",    "\\set_pos",  "\x01\x02",
        "P 0x10 0", "M 2",     "M 2 x",    "R",         "R 1.5"}) {
    EXPECT_EQ(parse_command(line).kind, Command::Kind::kInvalid) << '"' << line << '"';
  }
  // Byte 0 names no command (\dump_state has no letter of its own).
  for (const std::string_view line :
       {std::string_view("\0", 1), std::string_view("+\0", 2), std::string_view("p \0", 3)}) {
    // The views carry explicit lengths, since a plain C string would end at byte 0 and hide it
    // from the parser. In "p \0" a valid p comes first, so the last command is the one checked;
    // the assertion before it keeps back() off an empty vector.
    const std::vector<Command> commands = parse_line(line);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back().kind, Command::Kind::kInvalid) << commands.size();
  }
}

// Hamlib's rotctld runs every command of a line in turn; an unknown word
// ends the line (where it ends can't be told).
TEST(RotctldProtocol, SeveralCommandsOnALineRunInTurn) {
  using K = Command::Kind;
  struct Row {
    const char* line;
    std::vector<K> kinds;
  };
  // A known command with a bad argument still uses up its words: "P abc 0 p" gives one invalid
  // command and then runs p. After the unknown "x" the p is dropped. Parsing goes on past q, so
  // whoever runs the list has to stop there. An empty line gives an empty list here, where
  // parse_command gives kEmpty.
  const Row rows[] = {
      {"P 90 0 p", {K::kSetPos, K::kGetPos}},
      {"p p", {K::kGetPos, K::kGetPos}},
      {"P 90 0 0", {K::kSetPos, K::kInvalid}},
      {"p 5", {K::kGetPos, K::kInvalid}},
      {"S now", {K::kStop, K::kInvalid}},
      {"P abc 0 p", {K::kInvalid, K::kGetPos}},
      {"x p", {K::kInvalid}},
      {"+P 1 2 ;\\get_pos q p", {K::kSetPos, K::kGetPos, K::kQuit, K::kGetPos}},
      {"\\get_status \\dump_state", {K::kGetStatus, K::kDumpState}},
      {"", {}},
  };
  for (const Row& r : rows) {
    std::vector<K> got;
    for (const Command& c : parse_line(r.line)) got.push_back(c.kind);
    EXPECT_EQ(got, r.kinds) << '"' << r.line << '"';
  }
  // A prefix belongs to its own command, so one line can ask for answers in two forms.
  const std::vector<Command> two = parse_line("+P 1 2 ;\\get_pos");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].separator, '\n');
  EXPECT_EQ(two[1].separator, ';');
}

// A client in a comma locale (Gpredict in Finnish) writes "180,00".
TEST(RotctldProtocol, DecimalCommaWhereHamlibTakesIt) {
  struct Row {
    const char* text;
    bool ok;
    double value;
  };
  // One comma may stand in for the decimal point, with a sign or exponent around it: "+1,5e1" is
  // 1.5 times 10, so 15. A second comma, or a comma together with a point, is refused rather than
  // read as thousands grouping.
  const Row rows[] = {
      {"180,00", true, 180}, {"45,5", true, 45.5}, {"-12,25", true, -12.25}, {",5", true, 0.5},
      {"+1,5e1", true, 15},  {"90.5", true, 90.5}, {"1,2,3", false, 0},      {"1.000,5", false, 0},
      {",", false, 0},       {"nan", false, 0},    {"1,5x", false, 0},       {"", false, 0},
  };
  for (const Row& r : rows) {
    // No row expects -1, so a parser that reported success without storing a value would be
    // caught.
    double v = -1;
    EXPECT_EQ(parse_number(r.text, v), r.ok) << r.text;
    if (r.ok) {
      EXPECT_DOUBLE_EQ(v, r.value) << r.text;
    }
  }
  const Command c = parse_command("P 180,00 45,00");
  ASSERT_EQ(c.kind, Command::Kind::kSetPos);
  EXPECT_DOUBLE_EQ(c.azimuth, 180);
  EXPECT_DOUBLE_EQ(c.elevation, 45);
  // The echo repeats the client's own commas; only the parsed values are normalised.
  EXPECT_EQ(format_report(parse_command("+P 1,5 2,5"), 0), "set_pos: 1,5 2,5\nRPRT 0\n");
}

// Every answer in the plain form and in each extended form, as Hamlib's
// rotctld gives it (separators honoured throughout).
TEST(RotctldProtocol, AnswersOfEveryCommandInEveryForm) {
  struct Row {
    const char* line;
    bool moving;
    const char* answer;
  };
  // In the plain form a query answers with bare values and a set command with just its RPRT line.
  // The extended form puts the long name first and closes with RPRT. An unknown command has no
  // name to echo, so "+x" answers like "x". \dump_state also changes its wording: key=value lines
  // when plain, spelled-out labels when extended, with rot_type and done alike in both.
  const Row rows[] = {
      {"P 10 20", false, "RPRT 0\n"},
      {";P 10 20", false, "set_pos: 10 20;RPRT 0\n"},
      {"p", false, "12.50\n45.00\n"},
      {"|p", false, "get_pos:|Azimuth: 12.50|Elevation: 45.00|RPRT 0\n"},
      {"S", false, "RPRT 0\n"},
      {";S", false, "stop:;RPRT 0\n"},
      {"K", false, "RPRT -11\n"},
      {"+K", false, "park:\nRPRT -11\n"},
      {"M 2 5", false, "RPRT -11\n"},
      {";M 2 5", false, "move: 2 5;RPRT -11\n"},
      {"+\\move 8 50", false, "move: 8 50\nRPRT -11\n"},
      {"R 0", false, "RPRT -11\n"},
      {"+R 1", false, "reset: 1\nRPRT -11\n"},
      {"s", false, "\n"},
      {"s", true, "MOVING MOVING_AZ \n"},
      {"+\\get_status", true, "get_status:\nStatus flags: MOVING MOVING_AZ \nRPRT 0\n"},
      {";s", false, "get_status:;Status flags: ;RPRT 0\n"},
      {",_", false, "get_info:,Info: Ham Rotor Interface,RPRT 0\n"},
      {"\\dump_state", false,
       "1\n0\nmin_az=-180.000000\nmax_az=180.000000\nmin_el=0.000000\nmax_el=90.000000\n"
       "south_zero=0\nrot_type=Az\ndone\n"},
      {";\\dump_state", false,
       "dump_state:;rotctld Protocol Ver: 1;Rotor Model: 0;Minimum Azimuth: -180.000000;"
       "Maximum Azimuth: 180.000000;Minimum Elevation: 0.000000;Maximum Elevation: 90.000000;"
       "South Zero: 0;rot_type=Az;done;RPRT 0\n"},
      {"+\\dump_state", false,
       "dump_state:\nrotctld Protocol Ver: 1\nRotor Model: 0\nMinimum Azimuth: -180.000000\n"
       "Maximum Azimuth: 180.000000\nMinimum Elevation: 0.000000\nMaximum Elevation: "
       "90.000000\nSouth Zero: 0\nrot_type=Az\ndone\nRPRT 0\n"},
      {"x", false, "RPRT -1\n"},
      {"+x", false, "RPRT -1\n"},
      {"q", false, ""},
  };
  for (const Row& r : rows) {
    // A fresh rotator for each row keeps a position set by one from showing up in the next.
    FakeRotator rot;
    rot.is_moving = r.moving;
    std::string out;
    for (const Command& c : parse_line(r.line)) out += execute(c, rot);
    EXPECT_EQ(out, r.answer) << '"' << r.line << '"';
  }
  FakeRotator rot;
  // The fake now reports a failure, which has to come through as the RPRT code after the usual
  // header. The request is still recorded, as its azimuth alone.
  rot.code = kRprtIo;
  EXPECT_EQ(execute(parse_command("+P 90 0"), rot), "set_pos: 90 0\nRPRT -6\n");
  EXPECT_EQ(rot.asked, std::vector<double>{90});
  EXPECT_EQ(execute(parse_command("K"), rot), "RPRT -11\n");
  EXPECT_EQ(rot.asked.size(), 1u);  // park moved nothing
  // The chosen separator follows the header only; the lines of the caps text keep their newlines,
  // as the two searches below rely on.
  const std::string caps = format_dump_caps(parse_command(";1"), rot.info());
  EXPECT_TRUE(caps.starts_with("dump_caps:;Caps dump")) << caps;
  EXPECT_NE(caps.find("Can Park:\t\tN\n"), std::string::npos) << caps;
  EXPECT_NE(caps.find("Can get Status:\t\tY\n"), std::string::npos) << caps;
}

TEST(RotctldProtocol, PlainAndExtendedAnswers) {
  RotorInfo info;
  info.limits = {-180, 180};
  info.info = "Ham Rotor Interface";

  EXPECT_EQ(format_get_pos(parse_command("p"), 90, 0), "90.00\n0.00\n");
  EXPECT_EQ(format_get_pos(parse_command("+p"), 12.345, 0),
            "get_pos:\nAzimuth: 12.35\nElevation: 0.00\nRPRT 0\n");
  EXPECT_EQ(format_get_pos(parse_command(";\\get_pos"), -90, 0),
            "get_pos:;Azimuth: -90.00;Elevation: 0.00;RPRT 0\n");

  // The directions written as "%.2f" writes them: rounded on the exact
  // binary value (ties to even), a negative one that rounds to zero kept
  // negative, and large ones whole.
  const double directions[] = {0,       -0.0,     0.125,   0.375, 2.675, -0.004,       -0.005,
                               179.995, -179.995, 359.999, 1e-9,  -1e-9, 12345678.125, 1e20};
  for (double az : directions) {
    char want[512];
    // snprintf serves as the reference. 0.125 is an exact tie and gives 0.12, 0.375 gives 0.38,
    // and 2.675 is stored slightly below its decimal value and gives 2.67. Passing -az as the
    // elevation tries each magnitude with both signs, so -0.004 has to print as -0.00.
    std::snprintf(want, sizeof want, "%.2f\n%.2f\n", az, -az);
    EXPECT_EQ(format_get_pos(parse_command("p"), az, -az), want) << az;
  }
  EXPECT_EQ(format_report(parse_command("P 90 0"), 0), "RPRT 0\n");
  EXPECT_EQ(format_report(parse_command("+P 90 0"), 0), "set_pos: 90 0\nRPRT 0\n");
  // A refused command still echoes its arguments as long as its name was recognised; "+xyz" below
  // has no name, so only the code is sent.
  EXPECT_EQ(format_report(parse_command("+P abc 0"), -1), "set_pos: abc 0\nRPRT -1\n");
  EXPECT_EQ(format_report(parse_command("+S"), 0), "stop:\nRPRT 0\n");
  EXPECT_EQ(format_report(parse_command("+xyz"), -1), "RPRT -1\n");
  EXPECT_EQ(format_report(parse_command("P 90 0"), -6), "RPRT -6\n");

  EXPECT_EQ(format_get_info(parse_command("_"), info), "Ham Rotor Interface\n");
  EXPECT_EQ(format_get_info(parse_command("+_"), info),
            "get_info:\nInfo: Ham Rotor Interface\nRPRT 0\n");

  // The azimuth limits come from info and are printed with six decimals, where the caps text uses
  // two.
  EXPECT_EQ(format_dump_state(parse_command("\\dump_state"), info),
            "1\n0\nmin_az=-180.000000\nmax_az=180.000000\nmin_el=0.000000\nmax_el=90.000000\n"
            "south_zero=0\nrot_type=Az\ndone\n");
  // Limits beyond a full circle are printed as they are: 530 is not wrapped to 170.
  const std::string caps = format_dump_caps(parse_command("\\dump_caps"), {{180, 530}, "x"});
  EXPECT_NE(caps.find("Min Azimuth:\t\t180.00\nMax Azimuth:\t\t530.00\n"), std::string::npos)
      << caps;
  // Unlike the plain position and info answers, the plain caps text does end with an RPRT line.
  EXPECT_TRUE(caps.ends_with("RPRT 0\n")) << caps;
  EXPECT_TRUE(format_dump_caps(parse_command("+\\dump_caps"), info).starts_with("dump_caps:\n"));
}

}  // namespace
}  // namespace hri::rotctld
