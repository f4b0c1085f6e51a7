// SPDX-License-Identifier: GPL-2.0-or-later
// hri-rotctld's rotor on a recording port: the control number of the
// worked example, and the port sequences of a move, of the control-ready
// poll and of the detection rounds.  (The turning-stop limits:
// rotctld_limits_test.cpp.)
#include <gtest/gtest.h>

#include <vector>

#include "config/records.h"
#include "exerciser/control_rule.h"
#include "rotctld/rotor.h"
#include "rotorio/rotor_port.h"
#include "support/fakes.h"
#include "support/rotctld_station.h"

namespace hri::rotctld {
namespace {

using test::In;
using test::Out;
using test::RecordingPort;
using test::worked_example_constants;

// ------------------------------------------------------------ control number

// The rule the daemon shares with ROTAKO, on its worked example.
TEST(RotctldControlNumber, WorkedExample) {
  struct Row {
    double wanted, correction, shown;
    int sent;
  };
  const Row rows[] = {
      {0, 0, 110.0, 110},   {91, 0, 155.5, 156}, {90, 10, 160.0, 160},  {170, 0, 195.0, 195},
      {179, 0, 192.0, 192}, {180, 0, 28.0, 28},  {0, -190, 195.0, 195},
  };
  const AzimuthConstants k = worked_example_constants();
  for (const Row& r : rows) {
    const Real n = control_number(k, Real(r.wanted) + Real(r.correction));
    EXPECT_DOUBLE_EQ(static_cast<double>(n.value()), r.shown) << r.wanted << " + " << r.correction;
    EXPECT_EQ(control_value(n), r.sent) << r.wanted << " + " << r.correction;
  }
}

// ------------------------------------------------------------ the rotor

using test::kInhibit;
using test::kPresent;
using test::kReady;

struct RotorFixture {
  RecordingPort io;
  RotorPort port{io, [this](unsigned ms) { waits.push_back(ms); }};
  std::vector<unsigned> waits;
  AzimuthConstants k = worked_example_constants();
  RotorFixture() { port.choose_port_set(1); }
};

TEST(RotctldRotor, MoveSelectsTheDirectionCardReadsPresentAndLatches) {
  RotorFixture f;
  f.io.always(0x379, kPresent).reads(0x37a, {0x04});
  AzimuthRotor rotor(f.port, f.k);
  const AzimuthRotor::Move m = rotor.move_to(91);
  ASSERT_EQ(m.result, AzimuthRotor::Move::Result::kSent);
  EXPECT_EQ(m.control_value, 156);
  EXPECT_DOUBLE_EQ(static_cast<double>(m.control_number.value()), 155.5);
  const std::vector<test::Access> want = {
      In(0x37a, 0x04), Out(0x37a, 0x0c),  // select card 0: bit 3 set
      In(0x379, 0x80),                    // control present
      In(0x37a, 0x0c), Out(0x37a, 0x0c),  // strobed write: select card
      Out(0x378, 156), In(0x37a, 0x0c),  Out(0x37a, 0x0d), Out(0x37a, 0x0c),
  };
  EXPECT_EQ(test::to_string(f.io.log), test::to_string(want));
}

TEST(RotctldRotor, NothingSentWithoutControlPresentOrBeyondTheStops) {
  RotorFixture f;
  f.io.always(0x379, 0x00);
  AzimuthRotor rotor(f.port, f.k);
  EXPECT_EQ(rotor.move_to(90).result, AzimuthRotor::Move::Result::kNoControl);
  for (const test::Access& a : f.io.log) EXPECT_NE(a.address, 0x378) << test::to_string(a);

  f.io.clear();
  EXPECT_EQ(rotor.move_to(175).result, AzimuthRotor::Move::Result::kBeyondStops);  // 170..180
  EXPECT_TRUE(f.io.log.empty()) << test::to_string(f.io.log);
}

TEST(RotctldRotor, RealFaultIsReportedWithoutPortAccess) {
  RotorFixture f;
  f.io.always(0x379, kPresent);
  f.k.command_per_degree = 1e37;  // 1e37 * D overflows the 6-byte real
  AzimuthRotor overflow(f.port, f.k);
  AzimuthRotor::Move m = overflow.move_to(90);
  EXPECT_EQ(m.result, AzimuthRotor::Move::Result::kFault);
  EXPECT_EQ(m.fault, 205);

  f.k = worked_example_constants();
  f.k.command_base = 3e9;  // rounds beyond 2^31
  f.k.command_top = 4e9;
  AzimuthRotor too_big(f.port, f.k);
  m = too_big.move_to(90);
  EXPECT_EQ(m.result, AzimuthRotor::Move::Result::kFault);
  EXPECT_EQ(m.fault, 207);
  EXPECT_TRUE(f.io.log.empty()) << test::to_string(f.io.log);
}

TEST(RotctldRotor, ControlReadyPollAndDetectionRounds) {
  RotorFixture f;
  f.io.reads(0x379, {0x00, kReady});
  AzimuthRotor rotor(f.port, f.k);
  EXPECT_FALSE(rotor.control_ready());
  EXPECT_TRUE(rotor.control_ready());

  // Inhibited: nothing but the card select is written.
  f.io.clear();
  f.io.always(0x379, kInhibit);
  AzimuthRotor::Detection d = rotor.detection_round();
  EXPECT_TRUE(d.inhibited);
  EXPECT_FALSE(d.answered);
  EXPECT_EQ(f.io.writes().size(), 1u);

  // Answered after the third value (ready on the third read after inhibit).
  RotorFixture g;
  g.io.reads(0x379, {0x00, 0x00, 0x00, kReady});
  AzimuthRotor second(g.port, g.k);
  d = second.detection_round();
  EXPECT_TRUE(d.answered);
  EXPECT_EQ(d.values_written, 3);
  EXPECT_EQ(g.waits, (std::vector<unsigned>{5, 5, 5}));
}

}  // namespace
}  // namespace hri::rotctld
