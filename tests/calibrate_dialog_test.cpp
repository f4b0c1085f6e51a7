// SPDX-License-Identifier: GPL-2.0-or-later
// hri-calibrate's dialog on the simulated interface, scripted as a user
// calibrates: a made-up rotor whose bearing is a known line over the sim's
// position, its points marked on the jog screen, the files saved and read
// back, and ROTAKO run on them pointing the rotor where the made-up rotor
// says.  The screens through the screen model, the port work as the
// interface sees it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "calibrate/dialog.h"
#include "config/records.h"
#include "exerciser/dialog.h"
#include "rotorio/rotor_port.h"
#include "rotorio/sim.h"
#include "support/fakes.h"
#include "support/files.h"

namespace hri {
namespace {

using test::Access;
using test::ScriptedConsole;
using test::TempDir;

// The made-up rotor: control number 20 at the counter-clockwise stop,
// south (180 degrees), 0.6 per degree clockwise through north, the
// clockwise stop at south again (236).
constexpr double kBase = 20, kPerDegree = 0.6, kStop = 180;
double bearing_at(int control_number) {
  return std::fmod(kStop + (control_number - kBase) / kPerDegree, 360.0);
}
int control_number_for(double bearing) {
  return static_cast<int>(std::lround(kBase + kPerDegree * std::fmod(bearing - kStop + 360, 360)));
}

// Every port access on its way to the simulated interface.
class Recorder : public PortIo {
 public:
  explicit Recorder(PortIo& inner) : inner_(inner) {}
  std::uint8_t in(std::uint16_t address) override {
    const std::uint8_t v = inner_.in(address);
    log.push_back({false, address, v});
    return v;
  }
  void out(std::uint16_t address, std::uint8_t value) override {
    log.push_back({true, address, value});
    inner_.out(address, value);
  }
  std::vector<Access> log;

 private:
  PortIo& inner_;
};

FileTime fixed_time() { return {2026, 12, 31, 21, 5}; }

struct Calibration {
  explicit Calibration(const char* sim = "speed=50") : sim(parse_sim_settings(sim), tc.clock) {}

  // A key of the jog screen, then time for the rotor to get there.
  // (Typed in two pieces: GCC 12's -Wrestrict misreads "N" + std::string&& at -O3.)
  void jog_to(int n) { tc.keys.type("N").type(std::to_string(n) + "\r").idle(6000); }
  test::ScriptedKeyboard& mark(char key, double bearing) {
    return tc.keys.key(static_cast<std::uint8_t>(key)).type(std::to_string(bearing) + "\r");
  }
  int run() {
    return tc.run([&] { calibrate_dialog(tc.con, port, place); });
  }
  AzimuthConstants written(const char* name = "ROTAOPAR.DTA") const {
    const std::string bytes = test::text_of(dir / name);
    EXPECT_EQ(bytes.size(), kConstantsRecordSize);
    if (bytes.size() < kConstantsRecordSize) return {};
    return decode_constants_record(reinterpret_cast<const std::uint8_t*>(bytes.data()));
  }

  TempDir tmp{"hri-calibrate"};
  std::filesystem::path dir = tmp.path();
  CalibrationPlace place{dir, fixed_time};
  ScriptedConsole tc;
  SimPortIo sim;
  Recorder io{sim};
  RotorPort port{io, [this](unsigned ms) { tc.con.delay(ms); }};
};

// ROTAKO on the files in dir, one sweep at bearing: the value the direction
// card was left with.
int rotako_points_to(const std::filesystem::path& dir, double bearing) {
  ScriptedConsole tc;
  SimPortIo sim(parse_sim_settings("speed=50"), tc.clock);
  RotorPort port{sim, [&](unsigned ms) { tc.con.delay(ms); }};
  tc.keys.type("  ");  // the constants screen, the title screen
  tc.keys.type(std::to_string(bearing) + "\r0\r10\r").type("E").type("E");
  EXPECT_EQ(tc.run([&] { rotako(tc.con, port, dir); }), 0);
  EXPECT_NEAR(sim.rotor_position(), sim.direction_latch(), 0.5);
  return sim.direction_latch();
}

TEST(CalibrateDialog, TwoStopsGiveTheRotorsConstantsAndRotakoPointsByThem) {
  Calibration c;
  c.tc.keys.type("1");  // no ASEMTIED.DTA: LPT1
  c.jog_to(20);
  c.mark('A', bearing_at(20));
  c.jog_to(236);
  c.mark('C', bearing_at(236));
  c.tc.keys.type("F").then([&] {
    EXPECT_NE(c.tc.row(14).find("command_per_degree     0.6000"), std::string::npos)
        << c.tc.row(14);
    EXPECT_NE(c.tc.row(16).find("236.00  at the clockwise stop (D = 360.0)"), std::string::npos)
        << c.tc.row(16);
  });
  c.tc.keys.type("S").type("Q");
  ASSERT_EQ(c.run(), 0);

  const AzimuthConstants k = c.written();
  EXPECT_NEAR(k.command_per_degree.value(), kPerDegree, 1e-9);
  EXPECT_NEAR(k.command_base.value(), kBase, 1e-9);
  EXPECT_NEAR(k.command_top.value(), 236, 1e-9);
  EXPECT_EQ(k.ccw_stop_direction, Real(180));
  EXPECT_EQ(k.cw_stop_direction, Real(180));
  EXPECT_NEAR(k.guard_band.value(), 3, 1e-9);  // five degrees' worth
  EXPECT_EQ(test::text_of(c.dir / "ASEMTIED.DTA").size(), kSetupRecordSize);
  EXPECT_FALSE(std::filesystem::exists(c.dir / "ROTAOPAR.DTA~"));

  for (const double bearing : {270.0, 0.0, 45.0, 200.0})
    EXPECT_EQ(rotako_points_to(c.dir, bearing), control_number_for(bearing)) << bearing;
}

TEST(CalibrateDialog, FourPointsOneOffReplaceTheOldFileAndKeepIt) {
  Calibration c;
  test::write_setup_file(c.dir / "ASEMTIED.DTA", 2);
  const std::string old_setup = test::text_of(c.dir / "ASEMTIED.DTA");
  test::write_constants_file(c.dir / "rotaopar.dta", test::sample_constants());
  const std::string old_constants = test::text_of(c.dir / "rotaopar.dta");

  c.jog_to(65);
  c.mark('P', bearing_at(65));
  c.jog_to(236);
  c.mark('C', bearing_at(236));
  c.jog_to(170);
  c.mark('P', bearing_at(170) + 4);  // misread by four degrees
  c.jog_to(20);
  c.mark('A', bearing_at(20));
  c.tc.keys.type("F").then([&] {
    // Point 3, misread, is the one far off the line.
    EXPECT_NE(c.tc.row(7).find("2.68"), std::string::npos) << c.tc.row(7);
    EXPECT_NE(c.tc.row(19).find("! point 3 (control number 170 at 74.0 degrees) is 2.7"),
              std::string::npos)
        << c.tc.row(19);
  });
  c.tc.keys.type("S").then([&] {
    EXPECT_NE(c.tc.row(23).find("rotaopar.dta is there: replace it, the old one kept as "
                                "rotaopar.dta~ (Y/N)?"),
              std::string::npos)
        << c.tc.row(23);
  });
  c.tc.keys.type("Y").type("Q");
  ASSERT_EQ(c.run(), 0);
  EXPECT_EQ(c.port.port_set().data, kLpt2.data);  // from ASEMTIED.DTA

  EXPECT_EQ(test::text_of(c.dir / "rotaopar.dta~"), old_constants);
  EXPECT_EQ(test::text_of(c.dir / "ASEMTIED.DTA"), old_setup);
  EXPECT_FALSE(std::filesystem::exists(c.dir / "ROTAOPAR.DTA"));
  const AzimuthConstants k = c.written("rotaopar.dta");
  EXPECT_NEAR(k.command_per_degree.value(), kPerDegree, 0.005);
  EXPECT_NEAR(k.command_base.value(), kBase, 0.5);
  for (const double bearing : {270.0, 0.0, 90.0})
    EXPECT_NEAR(rotako_points_to(c.dir, bearing), control_number_for(bearing), 1) << bearing;
}

// Why the detection sweep does not answer, told apart on row 24: with sweep
// inhibit on nothing is written at all.
TEST(CalibrateDialog, DetectionTellsAnInhibitedSweepFromAControlThatDoesNotAnswer) {
  struct Case {
    const char* sim;
    const char* says;
    bool writes;
  };
  for (const Case& k : {Case{"inhibit=1", "Sweep inhibit is on", false},
                        Case{"auto=0", "The control does not answer", true},
                        Case{"present=0,auto=0", "No interface: control present reads 0", true}}) {
    SCOPED_TRACE(k.sim);
    Calibration c(k.sim);
    c.tc.keys.type("1").then([&] { EXPECT_EQ(c.tc.row(24).find(k.says), 0u) << c.tc.row(24); });
    c.tc.keys.key(27);
    EXPECT_EQ(c.run(), 0);
    std::size_t data_writes = 0;
    for (const Access& a : c.io.log)
      if (a.write && a.address == kLpt1.data) ++data_writes;
    EXPECT_EQ(data_writes, k.writes ? 256u : 0u);
  }
}

// Every step of the jog screen is a strobed write of the new number on the
// direction card, answered with no wait: the rotor still turning, the keys
// come one after another without the clock moving.
TEST(CalibrateDialog, JogKeysAreStrobedWritesAnsweredAtOnce) {
  Calibration c("position=100,speed=5");
  c.tc.keys.type("1").idle(500).then(
      [&] { EXPECT_NE(c.tc.row(4).find("Ready"), std::string::npos) << c.tc.row(4); });
  std::uint64_t at_first_key = 0;
  c.tc.keys.scan(77).then([&] { at_first_key = c.tc.clock.elapsed_ms(); });
  c.tc.keys.scan(72).then([&] {
    EXPECT_EQ(c.tc.clock.elapsed_ms(), at_first_key);
    EXPECT_NE(c.tc.row(4).find("Moving"), std::string::npos) << c.tc.row(4);
  });
  c.tc.keys.scan(80).key('-').type("N250\r").scan(73).scan(73).type("N-4\r").then(
      [&] { EXPECT_EQ(c.tc.row(24).find("A control number is 0..255."), 0u) << c.tc.row(24); });
  c.tc.keys.type("Q");
  ASSERT_EQ(c.run(), 0);

  std::vector<int> values;  // every value on the data lines, sweep and jog
  for (std::size_t i = 0; i + 3 < c.io.log.size(); ++i) {
    const Access& a = c.io.log[i];
    if (!a.write || a.address != kLpt1.data) continue;
    values.push_back(a.value);
    // The strobe right after, on the direction card: bit 0 up, then down.
    const Access& up = c.io.log[i + 2];
    const Access& down = c.io.log[i + 3];
    EXPECT_TRUE(up.write && up.address == kLpt1.control && (up.value & 0x09) == 0x09);
    EXPECT_TRUE(down.write && down.address == kLpt1.control && (down.value & 0x09) == 0x08);
  }
  ASSERT_GE(values.size(), 8u);
  const int start = values[values.size() - 8];  // where the sweep answered
  const std::vector<int> jogged(values.end() - 7, values.end());
  EXPECT_EQ(jogged, (std::vector<int>{start + 1, start + 11, start + 1, start, 250, 255, 255}));
}

// A point is marked only with the rotor ready; a point can be removed; a
// quit with points not saved asks first; nothing is written.
TEST(CalibrateDialog, MarksWaitForTheRotorPointsGoAndQuittingAsks) {
  Calibration c;
  c.tc.keys.type("1");
  c.tc.keys.type("N200\r").type("P").then(
      [&] { EXPECT_EQ(c.tc.row(24).find("Wait until the rotor is ready"), 0u) << c.tc.row(24); });
  c.tc.keys.idle(6000);
  c.mark('P', 10);
  c.jog_to(100);
  c.mark('A', 20).then(
      [&] { EXPECT_NE(c.tc.row(13).find("counter-clockwise stop"), std::string::npos); });
  c.tc.keys.type("R2\r").then([&] {
    EXPECT_EQ(c.tc.row(13).find_first_not_of(' '), std::string::npos) << c.tc.row(13);
    EXPECT_NE(c.tc.row(12).find("point"), std::string::npos) << c.tc.row(12);
  });
  c.tc.keys.type("F").then(
      [&] { EXPECT_EQ(c.tc.row(24).find("Mark both stops first"), 0u) << c.tc.row(24); });
  c.tc.keys.type("Q").then(
      [&] { EXPECT_EQ(c.tc.row(23).find("Quit without saving (Y/N)?"), 0u) << c.tc.row(23); });
  c.tc.keys.type("N").type("Q").type("Y");
  ASSERT_EQ(c.run(), 0);
  EXPECT_EQ(c.tc.row(3).find("Nothing was saved."), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(c.dir));
}

}  // namespace
}  // namespace hri
