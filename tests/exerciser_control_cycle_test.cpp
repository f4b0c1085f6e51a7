// SPDX-License-Identifier: GPL-2.0-or-later
// ROTAKO's control cycle: the control number, its guards, what rows 3 to 6
// and 9 show, what reaches the direction card, and the endings.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "exerciser/control_cycle.h"
#include "rotorio/rotor_port.h"
#include "support/fakes.h"
#include "support/rows.h"

namespace hri {
namespace {

using test::In;
using test::Out;
using test::padded;
using test::RecordingPort;
using test::TestConsole;

using test::kInhibit;
using test::kPresent;
using test::kReady;

// Tests how a wanted direction and its correction become a control number, and how control_cycle
// shows that number and sends it to the direction card. CycleFixture joins a fake console, a
// recording port and the state. A cycle selects the card, reads control present, writes the value
// rows, sends one byte and then polls control ready. The number rule and the rounding are also
// called directly, without the fixture. In detection mode the same entry point only sweeps.
AzimuthConstants constants(Real base, Real top, Real per_degree, Real ccw_stop, Real guard) {
  AzimuthConstants k;
  k.command_base = base;
  k.command_top = top;
  k.command_per_degree = per_degree;
  k.ccw_stop_direction = ccw_stop;
  k.cw_stop_direction = 180;
  k.guard_band = guard;
  return k;
}

// Direction 0 lies 180 degrees past the ccw stop at 180, so its number is 20 + 0.5 * 180 = 110.
// Numbers from 196 up or 24 down fall in the guard bands.
const AzimuthConstants kWorked = constants(20, 200, 0.5, 180, 4);

// The order of members matters: port is built from io, so io must come before it. The port's waits
// go through the console's delay, so they advance the fake clock and call its on_sleep hook.
struct CycleFixture {
  TestConsole tc;
  RecordingPort io;
  RotorPort port{io, [this](unsigned ms) { tc.con.delay(ms); }};
  ExerciserState s;

  CycleFixture() {
    port.choose_port_set(1);
    // With both bits set by default a cycle finds control present and is ready at its first poll.
    // Tests of other paths replace or queue status values.
    io.always(kLpt1.status, kPresent | kReady);
    s.constants = kWorked;
  }
  // Gives the exit code: 0 for a normal ending, also when no control is present, or the code of a
  // run-time error.
  int run(Real wanted, Real correction) {
    s.wanted_direction = wanted;
    s.direction_correction = correction;
    return tc.run([&] { control_cycle(s, tc.con, port); });
  }
  // Only writes to the data register count, so card selection and strobe pulses are left out. The
  // log isn't emptied between runs on one fixture.
  std::vector<std::uint8_t> sent() const {
    std::vector<std::uint8_t> v;
    for (const auto& a : io.log)
      if (a.write && a.address == kLpt1.data) v.push_back(a.value);
    return v;
  }
  std::string value_on(int row) const { return tc.row(row).substr(24, 5); }
};

struct WorkedRow {
  double wanted, correction;
  const char* corrected_shown;
  const char* wanted_shown;
  const char* correction_shown;
  const char* number_shown;
  std::uint8_t sent;
};

TEST(ControlCycle, WorkedExampleShowsAndSendsEachControlNumber) {
  // For 179 the number is 20 + 0.5 * 359 = 199.5, which the top guard moves to 200 - 2 * 4 = 192.
  // For -190 the angle from the stop is -370, one wrap makes it -10, and the number 15 lies below
  // base, so 180 is added to give 195. The shown number keeps its half, as in 155.5, while the
  // byte sent is rounded to 156.
  const WorkedRow rows[] = {
      {0, 0, "  0.0", "  0.0", "  0.0", "110.0", 110},
      {91, 0, " 91.0", " 91.0", "  0.0", "155.5", 156},
      {90, 10, "100.0", " 90.0", " 10.0", "160.0", 160},
      {170, 0, "170.0", "170.0", "  0.0", "195.0", 195},
      {179, 0, "179.0", "179.0", "  0.0", "192.0", 192},
      {180, 0, "180.0", "180.0", "  0.0", " 28.0", 28},
      {0, -190, "-190.0", "  0.0", "-190.0", "195.0", 195},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "wanted " << r.wanted << " correction " << r.correction);
    CycleFixture f;
    EXPECT_EQ(f.run(r.wanted, r.correction), 0);
    EXPECT_EQ(f.tc.row(3), padded(std::string("Suunta + suuntakorjaus= ") + r.corrected_shown));
    EXPECT_EQ(f.tc.row(4), padded(std::string("Suunta ilman korjausta= ") + r.wanted_shown));
    EXPECT_EQ(f.tc.row(5), padded(std::string("Suuntakorjaus         = ") + r.correction_shown));
    EXPECT_EQ(f.tc.row(6), padded(std::string("Ohjausluku            = ") + r.number_shown));
    EXPECT_EQ(f.sent(), std::vector<std::uint8_t>{r.sent});
  }
}

struct NumberCase {
  AzimuthConstants k;
  double corrected;
  double number;
};

// Each value is written over the last one: a shorter value leaves the end
// of a longer one standing.
TEST(ControlCycle, ValueRowsAreWrittenOverNotCleared) {
  CycleFixture f;
  ASSERT_EQ(f.run(0, -190), 0);
  ASSERT_EQ(f.run(0, 0), 0);
  // "-190.0" takes six cells and "  0.0" only five, so the last 0 of the first run stays and the
  // row reads "  0.00".
  EXPECT_EQ(f.tc.row(3), padded("Suunta + suuntakorjaus=   0.00"));
  EXPECT_EQ(f.tc.row(4), padded("Suunta ilman korjausta=   0.0"));
  EXPECT_EQ(f.tc.row(5), padded("Suuntakorjaus         =   0.00"));
  EXPECT_EQ(f.tc.row(6), padded("Ohjausluku            = 110.0"));
  EXPECT_EQ(f.sent(), (std::vector<std::uint8_t>{195, 110}));
}

TEST(ControlNumber, WrapsAndGuardsInTheirOrder) {
  // With these constants the number is simply 20 plus the angle, which makes the edges easy to
  // follow: 176 gives 196, just inside the top guard, and 175 gives 195, just outside it.
  const auto plain = constants(20, 200, 1, 0, 4);
  // The range is only 10 wide, so the two guard bands overlap. This shows that the top guard is
  // applied first and the bottom guard then sees its result.
  const auto narrow = constants(20, 30, 1, 0, 4);
  // The range is wider than a full circle and the guard tiny, so the wrap of the angle can be seen
  // apart from the wrap of the number.
  const auto wide = constants(0, 1000, 1, 0, 0.1);
  const NumberCase cases[] = {
      {plain, 176, 192},                      // equal to top - guard: moved by the top guard
      {plain, 175, 195},  {plain, 4, 28},     // equal to base + guard: moved by the bottom guard
      {plain, 5, 25},     {plain, 300, 140},  // above top: brought down by top - base
      {narrow, 7, 28},     // 27 -> 22 by the top guard, then 28 by the bottom one
      {wide, 360, 360},    // D = 360 stays
      {wide, 0, 0.1 * 2},  // D = 0, then the bottom guard
      {wide, 361, 1},      // D above 360: one wrap down
      {wide, -10, 350},    // D below 0: one wrap up
      {wide, -370, 990},   // D stays -10 after its single wrap; base..top wrap
      {kWorked, 180, 28},  // corrected direction on the ccw stop
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "base " << c.k.command_base.value() << " top "
                                    << c.k.command_top.value() << " corrected " << c.corrected);
    EXPECT_NEAR(static_cast<double>(control_number(c.k, c.corrected).value()), c.number, 1e-12);
  }
}

TEST(ControlValue, RoundsHalvesAwayFromZeroAndStopsAt2To31) {
  EXPECT_EQ(control_value(155.5), 156);
  EXPECT_EQ(control_value(-2.5), -3);
  EXPECT_EQ(control_value(2.4), 2);
  EXPECT_EQ(control_value(2147483647.4L), 2147483647);
  EXPECT_EQ(control_value(-2147483647.4L), -2147483647);
  // 2147483647.5 rounds away from zero to 2^31 and fails. -2^31 is refused too, although 32 bits
  // could hold it.
  for (long double x : {2147483648.0L, 2147483647.5L, -2147483648.0L, 1e20L}) {
    SCOPED_TRACE(static_cast<double>(x));
    // Called outside run, so the RunError reaches the test itself instead of becoming an exit
    // code.
    try {
      control_value(x);
      ADD_FAILURE() << "no run-time error";
    } catch (const RunError& e) {
      EXPECT_EQ(e.code, 207);
    }
  }
}

TEST(ControlCycle, SendsTheLowEightBitsOfTheControlNumber) {
  struct Case {
    double base, corrected;
    std::uint8_t sent;
  } cases[] = {{0, 300, 44}, {0, 256, 0}, {-10, 7, 253}, {0, 255, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.corrected);
    CycleFixture f;
    // Range 1000 and guard 0.1 let numbers past one byte through unchanged: 300 is 256 + 44 and
    // sends 44, and -10 + 7 = -3 sends 253.
    f.s.constants = constants(c.base, 1000, 1, 0, 0.1);
    EXPECT_EQ(f.run(c.corrected, 0), 0);
    EXPECT_EQ(f.sent(), std::vector<std::uint8_t>{c.sent});
  }
}

TEST(ControlCycle, PortAccessesInOrder) {
  CycleFixture f;
  ASSERT_EQ(f.run(0, 0), 0);
  // The value must be on the data register before bit 0 of the control register is raised and
  // dropped to strobe it. Control ready is polled only after that pulse.
  const std::vector<test::Access> expected = {
      In(890, 0x00), Out(890, 0x08),                  // select the direction card
      In(889, 0x90),                                  // control present
      In(890, 0x08), Out(890, 0x08), Out(888, 110),   // strobed write: card, value
      In(890, 0x08), Out(890, 0x09), Out(890, 0x08),  // strobe pulse
      In(889, 0x90),                                  // control ready
  };
  EXPECT_EQ(test::to_string(f.io.log), test::to_string(expected));
}

TEST(ControlCycle, StateLineFlashesUntilControlReady) {
  for (int passes : {1, 3}) {
    SCOPED_TRACE(passes);
    CycleFixture f;
    // Present first, then control ready 0 for all passes but the last.
    f.io.reads(kLpt1.status, {kPresent | kReady});
    std::vector<std::uint8_t> ready(static_cast<std::size_t>(passes - 1), kPresent);
    ready.push_back(kPresent | kReady);
    // The queued values are used up in order: one for control present, then one for each pass. For
    // three passes the ready bit is 0, 0 and then 1.
    f.io.reads(kLpt1.status, ready);

    std::vector<std::string> seen;
    std::vector<std::uint64_t> ready_read_at;
    // Samples row 9 whenever the cycle sleeps and keeps only changes, so the list doesn't depend
    // on how a wait is split up.
    f.tc.clock.on_sleep = [&](unsigned) {
      std::string row = f.tc.row(9);
      if (seen.empty() || seen.back() != row) seen.push_back(row);
    };
    f.io.on_access = [&](const test::Access& a) {
      if (!a.write && a.address == kLpt1.status) ready_read_at.push_back(f.tc.clock.elapsed_ms());
    };
    ASSERT_EQ(f.run(0, 0), 0);

    std::vector<std::string> expected;
    // Each pass shows the row blank and then with its text. The final "Ohjaus valmis" isn't in the
    // list because no sleep follows it.
    for (int i = 0; i < passes; ++i) {
      expected.push_back(std::string(80, ' '));
      expected.push_back("Suunta: Muuttuu" + std::string(65, ' '));
    }
    EXPECT_EQ(seen, expected);
    // Control present once at the start, then control ready every 400 ms.
    std::vector<std::uint64_t> times{0};
    // Three passes give reads at 0, 400, 800 and 1200 ms, so even a card that is ready at once is
    // first polled after a full flash.
    for (int i = 1; i <= passes; ++i) times.push_back(400u * static_cast<unsigned>(i));
    EXPECT_EQ(ready_read_at, times);
    EXPECT_EQ(f.tc.row(9), "Suunta: Ohjaus valmis" + std::string(59, ' '));
    EXPECT_EQ(f.tc.screen().cursor_col(), 79);
    EXPECT_EQ(f.tc.screen().cursor_row(), 24);
  }
}

TEST(ControlCycle, ControlPresentZeroEndsWithNothingSent) {
  CycleFixture f;
  f.io.always(kLpt1.status, 0x00);
  f.tc.con.go_to(1, 24);
  // The x's show exactly which cells the message clears: columns 14 to 44 of row 24, which is 31
  // cells, and nothing on either side.
  f.tc.con.write(std::string(80, 'x'));
  EXPECT_EQ(f.run(0, 0), 0);
  EXPECT_EQ(f.tc.row(24), std::string(13, 'x') + std::string(31, ' ') + std::string(36, 'x'));
  EXPECT_EQ(f.tc.row(25).substr(0, 13), std::string(13, ' '));
  EXPECT_EQ(f.tc.row(25).substr(13, 31), "Suunta: Ei ohjausta" + std::string(12, ' '));
  // Control present is tested before anything is shown, so the value rows stay blank.
  for (int row : {3, 4, 5, 6, 9}) EXPECT_EQ(f.tc.row(row), std::string(80, ' ')) << row;
  EXPECT_EQ(test::to_string(f.io.log),
            test::to_string({In(890, 0x00), Out(890, 0x08), In(889, 0x00)}));
}

TEST(ControlCycle, ArithmeticFaultsEndTheRunWithNothingSent) {
  // With 0 per degree the number is the base whatever the direction, which puts it exactly on the
  // limit. In the last case 1e38 * 100 exceeds the largest Real before any rounding.
  struct Case {
    AzimuthConstants k;
    double corrected;
    int code;
  } cases[] = {
      {constants(2147483648.0, 4294967296.0, 0, 0, 0), 10, 207},  // 2^31 can't be sent
      {constants(-2147483648.0, 0, 0, 0, 0), 10, 207},
      {constants(0, 1000, 1e38, 0, 1), 100, 205},  // overflow in the rule
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    CycleFixture f;
    f.s.constants = c.k;
    EXPECT_EQ(f.run(c.corrected, 0), c.code);
    // The fault comes before the data write, so no byte goes out.
    EXPECT_TRUE(f.sent().empty());
  }
}

TEST(ControlCycle, DetectionModeOnlySweeps) {
  CycleFixture f;
  f.s.detection_mode = true;
  // Starts with a stale answer to show that a sweep which is inhibited clears it. The inhibit bit
  // is read once and no value is written.
  f.s.detection_text = "AZ";
  f.io.always(kLpt1.status, kPresent | kInhibit);
  ASSERT_EQ(f.run(0, 0), 0);
  EXPECT_EQ(f.s.detection_text, "");
  EXPECT_EQ(f.s.sweep_values_written, 0);
  EXPECT_EQ(test::to_string(f.io.log),
            test::to_string({In(890, 0x00), Out(890, 0x08), In(889, 0x88)}));

  // An answer at the first value: "AZ", with nothing shown and control
  // present not read.
  CycleFixture g;
  g.s.detection_mode = true;
  // Without the present bit a normal cycle would end with "Ei ohjausta". Getting "AZ" here shows
  // that the sweep looks only for the ready answer, which comes at its first value, 0.
  g.io.always(kLpt1.status, kReady);
  ASSERT_EQ(g.run(0, 0), 0);
  EXPECT_EQ(g.s.detection_text, "AZ");
  EXPECT_EQ(g.s.sweep_values_written, 1);
  EXPECT_EQ(g.sent(), std::vector<std::uint8_t>{0});
  EXPECT_EQ(g.tc.screen().text(), test::TestConsole().screen().text());
}

}  // namespace
}  // namespace hri
