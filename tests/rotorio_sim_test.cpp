// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated interface and the settings that shape it.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "rotorio/rotor_port.h"
#include "rotorio/settings.h"
#include "rotorio/sim.h"
#include "support/fakes.h"

namespace hri {
namespace {

// Checks the simulated port, first as registers and then as a rotor that turns with time, and
// after that the parsing of the settings that shape it. Tests write through RotorPort or straight
// to the registers of SimPortIo, then look at its latches, position and status. Simulator and
// console delay share one fake clock, so the rotor moves only when a test advances that clock or a
// sweep waits, and positions can be worked out exactly. The settings tests need no port: they feed
// text or a made-up environment to the parsers.
SimSettings sim_from(const std::string& text) { return parse_sim_settings(text); }

// The interface on LPT1, with the console's wait on a fake clock.
struct SimTest : ::testing::Test {
  // Declared first, so it outlives sim, which uses its clock, and port, which waits through its
  // console.
  test::TestConsole tc;
  std::unique_ptr<SimPortIo> sim;
  std::unique_ptr<RotorPort> port;

  // Can be called again within a test for a fresh rotor and registers. The clock is not reset, so
  // elapsed time adds up over the calls. sim comes before port, which is built on it.
  void make(const std::string& hri_sim) {
    sim = std::make_unique<SimPortIo>(sim_from(hri_sim), tc.clock);
    port = std::make_unique<RotorPort>(*sim, [this](unsigned ms) { tc.con.delay(ms); });
    port->choose_port_set(1);
  }
};

TEST_F(SimTest, RegistersReadBackTheLastValueWrittenFromZero) {
  make("");
  for (std::uint16_t base : {0x378, 0x278}) {
    EXPECT_EQ(sim->in(base), 0x00);
    EXPECT_EQ(sim->in(base + 2), 0x00);
    sim->out(base, 0xA5);
    // Bit 0 is clear in 0xF2, so this write strobes nothing. All eight bits must come back, unlike
    // ppdev, where bits 4..7 read 0.
    sim->out(base + 2, 0xF2);
    EXPECT_EQ(sim->in(base), 0xA5);
    EXPECT_EQ(sim->in(base + 2), 0xF2);
    // Puts both registers back to zero for the next base address, which expects to start there.
    sim->out(base, 0x00);
    sim->out(base + 2, 0x00);
  }
}

TEST_F(SimTest, RisingEdgeOfBit0LatchesDataIntoTheCardBit3Chooses) {
  make("position=10");
  EXPECT_EQ(sim->direction_latch(), 10);  // starts at the rotor's position
  port->strobed_write(kDirectionCard, 0x55);
  EXPECT_EQ(sim->direction_latch(), 0x55);
  EXPECT_EQ(sim->elevation_latch(), 0x00);
  port->strobed_write(kElevationCard, 0x33);
  EXPECT_EQ(sim->elevation_latch(), 0x33);
  EXPECT_EQ(sim->direction_latch(), 0x55);

  // No edge, no latch: data changing while bit 0 stays set, bit 0 falling,
  // bit 3 changing while bit 0 is set.
  sim->out(0x378, 0x11);
  sim->out(0x37A, 0x09);  // rising: direction card takes 0x11
  EXPECT_EQ(sim->direction_latch(), 0x11);
  // From here bit 0 is already set, so writing 0x09 again is no edge and 0x22 stays out of the
  // latch. Going to 0x01 picks the elevation card with bit 0 still high, and that must not latch
  // either.
  sim->out(0x378, 0x22);
  sim->out(0x37A, 0x09);
  sim->out(0x37A, 0x01);
  sim->out(0x37A, 0x00);
  EXPECT_EQ(sim->direction_latch(), 0x11);
  EXPECT_EQ(sim->elevation_latch(), 0x33);
}

TEST_F(SimTest, StatusBitsFollowHriSim) {
  // Seen from the values: 0x80 is present, 0x10 ready and 0x08 inhibit. With auto=0 the ready bit
  // stays clear although the rotor is at its target, so the default 0x90 drops to 0x80.
  const std::map<std::string, std::uint8_t> cases = {
      {"", 0x90},  // present, and ready: the rotor rests at the direction card's value
      {"present=0", 0x10},
      {"inhibit=1", 0x98},
      {"auto=0", 0x80},
      {"present=0,inhibit=1,auto=0", 0x08},
      {"present=1,inhibit=0,auto=1", 0x90},
  };
  for (const auto& [text, status] : cases) {
    SCOPED_TRACE(text);
    make(text);
    EXPECT_EQ(sim->in(0x379), status);
    // The status is the same at either port set, whichever one RotorPort has chosen.
    EXPECT_EQ(sim->in(0x279), status);
  }
}

TEST_F(SimTest, RotorTurnsAtSpeedAndReportsReadyOnArrival) {
  make("position=100,speed=20");
  port->strobed_write(kDirectionCard, 140);  // 40 units at 20 per second: within 0.5 after 1.975 s
  EXPECT_EQ(port->read_control_ready(), 0);
  tc.clock.advance_ms(1000);
  EXPECT_NEAR(sim->rotor_position(), 120.0, 1e-9);
  EXPECT_EQ(port->read_control_ready(), 0);
  // Now 1970 ms: the rotor is at 139.4, 0.6 short of 140, so not ready. Ten more milliseconds
  // bring it to 139.6, inside the 0.5 limit.
  tc.clock.advance_ms(970);
  EXPECT_EQ(port->read_control_ready(), 0);
  tc.clock.advance_ms(10);
  EXPECT_EQ(port->read_control_ready(), 1);
  tc.clock.advance_ms(5000);
  EXPECT_DOUBLE_EQ(sim->rotor_position(), 140.0);  // stops there, no overshoot
  EXPECT_EQ(port->read_control_ready(), 1);

  // A new value while turning: from where it is, toward the new value.
  port->strobed_write(kDirectionCard, 130);
  // A quarter of a second at 20 units per second is 5 units, down from 140.
  tc.clock.advance_ms(250);
  EXPECT_NEAR(sim->rotor_position(), 135.0, 1e-9);
  EXPECT_EQ(port->read_control_ready(), 0);
  // The elevation card moves nothing.
  port->strobed_write(kElevationCard, 0);
  // The ready bit is what proves the point here. A rotor sent to 0 by mistake would also pass 130
  // at this moment, but would not report arrival.
  tc.clock.advance_ms(250);
  EXPECT_NEAR(sim->rotor_position(), 130.0, 1e-9);
  EXPECT_EQ(port->read_control_ready(), 1);
}

TEST_F(SimTest, DetectionSweepAnswersWhereItMeetsTheRotor) {
  // Default rotor at 128, 20 units/s.  After writing v and waiting 5 ms the
  // rotor is at 128 - 0.1 (v + 1): within 0.5 of v first for v = 116.
  make("");
  std::string text;
  // The result is the number of values tried, one more than the value that answered, since the
  // sweep starts at 0. At v = 115 the rotor is at 116.4, still 1.4 away; at 116 it is at 116.3.
  EXPECT_EQ(port->detection_sweep(kDirectionCard, text), 117);
  EXPECT_EQ(text, "AZ");
  EXPECT_EQ(sim->direction_latch(), 116);
  // One wait of 5 ms for each value written, the answering one included: 585 ms in all.
  EXPECT_EQ(tc.clock.elapsed_ms(), 117u * 5);
  EXPECT_LT(std::fabs(sim->rotor_position() - 116), 0.5);

  // A rotor resting at 0 answers the first value.
  make("position=0");
  // Emptied so that the "AZ" below must come from this second sweep.
  text.clear();
  EXPECT_EQ(port->detection_sweep(kDirectionCard, text), 1);
  EXPECT_EQ(text, "AZ");
}

TEST_F(SimTest, DetectionSweepWithoutAutomaticControlNeverAnswers) {
  // The second setting has the rotor on the first value from the start, so it is the missing ready
  // bit, not the distance, that keeps the sweep from ending.
  for (const char* text_setting : {"auto=0", "auto=0,position=0"}) {
    SCOPED_TRACE(text_setting);
    make(text_setting);
    std::string text = "x";
    // All values 0..255 were tried. Without an answer the text is left as the caller had it.
    EXPECT_EQ(port->detection_sweep(kDirectionCard, text), 256);
    EXPECT_EQ(text, "x");
    EXPECT_EQ(sim->direction_latch(), 255);
  }
}

TEST_F(SimTest, DetectionSweepWithInhibitSetWritesNothing) {
  // With position=0 the first value would answer at once, so a result of 0 can only mean that the
  // sweep stopped before writing it.
  make("inhibit=1,position=0");
  std::string text;
  EXPECT_EQ(port->detection_sweep(kDirectionCard, text), 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(sim->in(0x37A), 0x00);
  // No time has passed, so the inhibit check comes before the first wait as well.
  EXPECT_EQ(tc.clock.elapsed_ms(), 0u);
}

TEST(SimSettings, EveryKeyIsRead) {
  const SimSettings d = sim_from("");
  EXPECT_TRUE(d.present);
  EXPECT_FALSE(d.inhibit);
  EXPECT_TRUE(d.automatic);
  EXPECT_EQ(d.position, 128);
  EXPECT_EQ(d.speed, 20);
  EXPECT_EQ(d.timewarp, 1);

  // 40.5 and 7.25 have exact binary forms, so comparing them with EXPECT_EQ is sound.
  const SimSettings s = sim_from("present=0,inhibit=1,auto=0,position=40.5,speed=7.25,timewarp=50");
  EXPECT_FALSE(s.present);
  EXPECT_TRUE(s.inhibit);
  EXPECT_FALSE(s.automatic);
  EXPECT_EQ(s.position, 40.5);
  EXPECT_EQ(s.speed, 7.25);
  EXPECT_EQ(s.timewarp, 50);

  // From here on, the ends of the ranges, which are themselves accepted.
  EXPECT_EQ(sim_from("position=0").position, 0);
  EXPECT_EQ(sim_from("position=255").position, 255);
  EXPECT_EQ(sim_from("timewarp=1").timewarp, 1);
  EXPECT_EQ(sim_from("timewarp=1000").timewarp, 1000);
  EXPECT_EQ(sim_from("speed=0.001").speed, 0.001);
  EXPECT_EQ(sim_from("speed=100000").speed, 100000);
}

TEST(SimSettings, MalformedValuesNameTheVariableTheItemAndWhatIsAccepted) {
  // Setting text to a piece its message must contain. Some are refused for their form and not
  // their size: 1e3 would be within the range for speed, but exponents are not taken, nor is a
  // space before the number. The map runs them in sorted order, which is harmless as each is
  // parsed alone.
  const std::map<std::string, std::string> cases = {
      {"speed=0", "speed=0"},
      {"speed=-1", "speed=-1"},
      {"speed=", "speed="},
      {"speed=1e3", "speed=1e3"},
      {"position=256", "position=256"},
      {"position=12x", "position=12x"},
      {"position=1.2.3", "position=1.2.3"},
      {"position= 5", "position= 5"},
      {"timewarp=0.5", "timewarp=0.5"},
      {"timewarp=0", "timewarp=0"},
      {"timewarp=1000.5", "timewarp=1000.5 is not a number 1..1000"},
      {"timewarp=100000000000000000000", "timewarp=100000000000000000000 is not a number 1..1000"},
      {"timewarp=10000000000000", "timewarp=10000000000000 is not a number 1..1000"},
      {"timewarp=1e9", "timewarp=1e9 is not a number 1..1000"},
      {"speed=0.0009", "speed=0.0009 is not a number 0.001..100000"},
      {"speed=100000.1", "speed=100000.1 is not a number 0.001..100000"},
      {"position=255.01", "position=255.01 is not a number 0..255"},
      {"present=2", "present=2"},
      {"auto=yes", "auto=yes"},
      {"inhibit=", "inhibit="},
      {"colour=1", "colour"},
      {"position", "position"},
      {"position=1,,speed=2", "empty"},
      {"speed=2,", "empty"},
      {"present=1,present=0", "twice"},
      {"Speed=2", "Speed"},
      {"speed=99999999999999999999999999999999999999999999999999"
       "9999999999999999999999999999999999999999999999999999999"
       "9999999999999999999999999999999999999999999999999999999"
       "9999999999999999999999999999999999999999999999999999999"
       "9999999999999999999999999999999999999999999999999999999"
       "9999999999999999999999999999999999999999999999999999999",
       "speed="},
  };
  for (const auto& [text, names] : cases) {
    SCOPED_TRACE(text);
    try {
      sim_from(text);
      ADD_FAILURE() << "accepted";
    } catch (const SettingsError& e) {
      const std::string m = e.what();
      // rfind with start 0 can match only at the very beginning, so this tests for a prefix.
      EXPECT_EQ(m.rfind("HRI_SIM: ", 0), 0u) << m;
      EXPECT_NE(m.find(names), std::string::npos) << m;
      // The list of accepted settings must follow in each message, whatever was wrong.
      EXPECT_NE(m.find("present=0|1"), std::string::npos) << m;
      EXPECT_NE(m.find("position=0..255, speed=0.001..100000, timewarp=1..1000 (plain decimal "
                       "numbers, the ends included)"),
                std::string::npos)
          << m;
    }
  }
}

// Stands in for the process environment, with getenv's convention of null for an unset name. The
// pointers handed out last as long as this object, and in Env{...}.parse() that is the end of the
// statement, so the settings must own their strings by then.
struct Env {
  std::map<std::string, std::string> vars;
  PortSettings parse() const {
    return parse_port_settings([this](const char* name) -> const char* {
      auto it = vars.find(name);
      return it == vars.end() ? nullptr : it->second.c_str();
    });
  }
};

TEST(PortSettingsTest, DefaultsAndEveryVariable) {
  const PortSettings d = Env{}.parse();
  EXPECT_EQ(d.backend, PortSettings::Backend::kSim);
  EXPECT_EQ(d.ppdev_lpt1, "/dev/parport0");
  EXPECT_EQ(d.ppdev_lpt2, "/dev/parport1");
  EXPECT_FALSE(d.trace_path.has_value());
  EXPECT_EQ(d.sim.position, 128);

  const PortSettings s = Env{
      {{"HRI_PORT", "ppdev"},
       {"HRI_PPDEV_LPT1", "/dev/parport3"},
       {"HRI_PPDEV_LPT2", "/dev/parport4"},
       {"HRI_SIM", "position=3"},
       {"HRI_TRACE",
        "/srv/hri/x trace"}}}.parse();
  EXPECT_EQ(s.backend, PortSettings::Backend::kPpdev);
  EXPECT_EQ(s.ppdev_lpt1, "/dev/parport3");
  EXPECT_EQ(s.ppdev_lpt2, "/dev/parport4");
  EXPECT_EQ(s.sim.position, 3);
  EXPECT_EQ(s.trace_path, "/srv/hri/x trace");

  // The extra parentheses keep the macro from splitting its argument at the comma inside the
  // braces.
  EXPECT_EQ((Env{{{"HRI_PORT", "sim"}}}.parse().backend), PortSettings::Backend::kSim);
  EXPECT_EQ((Env{{{"HRI_PORT", "ioport"}}}.parse().backend), PortSettings::Backend::kIoport);
  // Set but empty is the same as unset.
  const PortSettings e = Env{{{"HRI_PORT", ""}, {"HRI_TRACE", ""}, {"HRI_SIM", ""}}}.parse();
  EXPECT_EQ(e.backend, PortSettings::Backend::kSim);
  EXPECT_FALSE(e.trace_path.has_value());
}

TEST(PortSettingsTest, BadBackEndOrSimNamesTheVariable) {
  // The name must match exactly: capitals, a trailing space and a shortened name are all refused.
  for (const char* bad : {"SIM", "parport", "ppdev ", "io"}) {
    SCOPED_TRACE(bad);
    try {
      Env{{{"HRI_PORT", bad}}}.parse();
      ADD_FAILURE() << "accepted";
    } catch (const SettingsError& e) {
      const std::string m = e.what();
      EXPECT_EQ(m.rfind("HRI_PORT: ", 0), 0u) << m;
      for (const char* word : {"sim", "ppdev", "ioport"})
        EXPECT_NE(m.find(word), std::string::npos) << m;
    }
  }
  // A fault in HRI_SIM comes out of the port settings parser too, as the same exception type.
  EXPECT_THROW((Env{{{"HRI_SIM", "speed=0"}}}.parse()), SettingsError);
}

// These texts end up in the window title, as in "KORVAL - ppdev", so changing one also breaks the
// end-to-end tests that compare it.
TEST(PortSettingsTest, BackEndLabelsForTheTitle) {
  EXPECT_EQ(backend_label(PortSettings::Backend::kSim), "simulated interface");
  EXPECT_EQ(backend_label(PortSettings::Backend::kPpdev), "ppdev");
  EXPECT_EQ(backend_label(PortSettings::Backend::kIoport), "I/O ports");
}

}  // namespace
}  // namespace hri
