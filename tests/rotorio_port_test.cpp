// SPDX-License-Identifier: GPL-2.0-or-later
// The port operations over a recording port: exact accesses, in order.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rotorio/rotor_port.h"
#include "support/fakes.h"

namespace hri {
namespace {

using test::Access;
using test::In;
using test::Out;
using test::RecordingPort;

// Data, status and control register of the port set that SetUp() chooses; a test that chooses
// another set cannot use them.
constexpr std::uint16_t D = 0x378, S = 0x379, C = 0x37A;

// Accesses and waits in the one order they happened.
struct PortTest : ::testing::Test {
  RecordingPort rec;
  std::vector<std::string> events;
  // The wait function notes the time and returns at once, so a sweep of 256 waits takes no real
  // time. Waits go into events, not into rec.log, so a test of their place among the accesses has
  // to compare events.
  RotorPort port{rec, [this](unsigned ms) { events.push_back("wait " + std::to_string(ms)); }};

  void SetUp() override {
    // Set before choose_port_set(), so an access made by that call would show up in events. The
    // sweep tests compare the complete list and thereby prove that choosing a set touches no
    // register.
    rec.on_access = [this](const Access& a) { events.push_back(test::to_string(a)); };
    port.choose_port_set(1);
  }
  static std::string ev(const Access& a) { return test::to_string(a); }
};

struct CardCase {
  std::int16_t card;
  std::uint8_t control_read;
  std::uint8_t control_written;
};

TEST_F(PortTest, SelectCardChangesOnlyBit3AndKeepsTheReadValueInU) {
  // Card 1 clears bit 3, as in 0xFF & 0xF7 = 0xF7. The other numbers here, negative ones included,
  // set it, as in 0xF6 | 0x08 = 0xFE.
  const CardCase cases[] = {
      {1, 0xFF, 0xF7}, {1, 0x08, 0x00},      {1, 0x06, 0x06},   // elevation card: bit 3 cleared
      {0, 0x00, 0x08}, {2, 0xF6, 0xFE},      {-1, 0x37, 0x3F},  // direction card: bit 3 set
      {0, 0xA5, 0xAD}, {-32768, 0x08, 0x08},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("card " + std::to_string(c.card) + " control " + std::to_string(c.control_read));
    rec.clear();
    rec.reads(C, {c.control_read});
    port.select_card(Card(c.card));
    EXPECT_EQ(rec.log, (std::vector<Access>{In(C, c.control_read), Out(C, c.control_written)}));
    // u() is the byte as read, before bit 3 was changed: 0xFF in the first case, although 0xF7 was
    // written.
    EXPECT_EQ(port.u(), c.control_read);
  }
}

struct StrobeCase {
  std::int16_t value;
  std::uint8_t data;
  std::uint8_t control;  // what the control register reads
};

TEST_F(PortTest, StrobedDataWriteSendsTheLowByteThenPulsesBit0WithOtherBitsAsRead) {
  // 300 is 0x12C, so its low byte 0x2C = 44 goes out; 256 gives 0 and -1 gives 255. With control
  // 0xF6 the pulse is 0xF7 and then 0xF6.
  const StrobeCase cases[] = {
      {300, 44, 0x0C},    {256, 0, 0x0C}, {-1, 255, 0x0C},
      {0x41, 0x41, 0x00}, {7, 7, 0x0D},  // bit 0 already set: still ends cleared
      {9, 9, 0xF6},                      // bits 1, 2, 4..7 as read
      {-32768, 0, 0xFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("value " + std::to_string(c.value));
    rec.clear();
    rec.reads(C, {c.control});
    port.strobed_data_write(c.value);
    // The data byte must be on the port before bit 0 is pulsed, because the pulse is what latches
    // it.
    EXPECT_EQ(rec.log, (std::vector<Access>{Out(D, c.data), In(C, c.control),
                                            Out(C, static_cast<std::uint8_t>(c.control | 0x01)),
                                            Out(C, static_cast<std::uint8_t>(c.control & 0xFE))}));
  }
}

TEST_F(PortTest, StrobedWriteSelectsTheCardThenStrobesWithTheControlByteReadAfresh) {
  // One read for the card select, one for the strobe. The second returns 0xE5 again and not the
  // 0xED just written, so the expected pulse of 0xE5 and 0xE4 shows that the strobe works from its
  // own read. Reusing the written byte would give 0xED and 0xEC.
  rec.reads(C, {0xE5, 0xE5});  // bit 0 set, bit 3 clear, high bits set
  port.strobed_write(kDirectionCard, 300);
  EXPECT_EQ(rec.log, (std::vector<Access>{In(C, 0xE5), Out(C, 0xED), Out(D, 44), In(C, 0xE5),
                                          Out(C, 0xE5), Out(C, 0xE4)}));

  rec.clear();
  port.strobed_write(kElevationCard, -1);  // control now reads back what was written last: 0xE4
  // Bit 3 is already clear in 0xE4, but the select is written all the same.
  EXPECT_EQ(rec.log, (std::vector<Access>{In(C, 0xE4), Out(C, 0xE4), Out(D, 255), In(C, 0xE4),
                                          Out(C, 0xE5), Out(C, 0xE4)}));
  EXPECT_EQ(port.u(), 0xE4);
}

TEST_F(PortTest, OnlyPortNumberOneGivesLpt1) {
  // 257 has the low byte 1, so it would pass for port 1 if the number were cut to eight bits; the
  // whole number is compared.
  const struct {
    std::int16_t number;
    std::uint16_t data;
  } cases[] = {{1, 0x378}, {2, 0x278}, {0, 0x278}, {3, 0x278}, {-1, 0x278}, {257, 0x278}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    port.choose_port_set(c.number);
    EXPECT_EQ(port.port_set().data, c.data);
    EXPECT_EQ(port.port_set().status, c.data + 1);
    EXPECT_EQ(port.port_set().control, c.data + 2);
    rec.clear();
    port.read_data_register();
    port.read_control_register();
    port.read_control_ready();
    // One read of each register at the base of the chosen set. Registers without a scripted value
    // answer 0 here.
    EXPECT_EQ(rec.log, (std::vector<Access>{In(c.data, 0), In(c.data + 2, 0), In(c.data + 1, 0)}));
  }
}

TEST_F(PortTest, StatusInputsTestOneBitEachWithOneRead) {
  const struct {
    // Control present is bit 7, ready bit 4 and sweep inhibit bit 3, and a set bit reads as 1.
    // 0x67 has exactly the other five bits set and must give three zeros.
    std::uint8_t status;
    int present, ready, inhibit;
  } cases[] = {{0x00, 0, 0, 0}, {0x80, 1, 0, 0}, {0x10, 0, 1, 0},
               {0x08, 0, 0, 1}, {0x67, 0, 0, 0}, {0xFF, 1, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    rec.clear();
    rec.always(S, c.status);
    EXPECT_EQ(port.read_control_present(), c.present);
    EXPECT_EQ(port.read_control_ready(), c.ready);
    EXPECT_EQ(port.read_sweep_inhibit(), c.inhibit);
    // Three equal reads: each function fetches the status anew instead of sharing one byte.
    EXPECT_EQ(rec.log, (std::vector<Access>{In(S, c.status), In(S, c.status), In(S, c.status)}));
  }
}

TEST_F(PortTest, RegisterReadsTakeOneByteEach) {
  rec.reads(D, {0x5A}).reads(C, {0xC4});
  EXPECT_EQ(port.read_data_register(), 0x5A);
  EXPECT_EQ(port.read_control_register(), 0xC4);
  EXPECT_EQ(rec.log, (std::vector<Access>{In(D, 0x5A), In(C, 0xC4)}));
}

TEST_F(PortTest, SweepWithInhibitWritesNothing) {
  rec.always(S, 0x98);  // inhibit, and ready too: ready must not even be looked at
  // Filled beforehand, so that a sweep which emptied the text would be noticed as well as one
  // which added to it.
  std::string text = "xy";
  EXPECT_EQ(port.detection_sweep(kDirectionCard, text), 0);
  EXPECT_EQ(text, "xy");
  EXPECT_EQ(events, (std::vector<std::string>{ev(In(S, 0x98))}));
}

TEST_F(PortTest, SweepAnsweredAfterTheFirstWriteWritesValue0Once) {
  // The first status read is the inhibit check, where bit 3 is clear. The second follows the write
  // and has bit 4 set, which is the answer. Control keeps reading 0x04 whatever is written, so the
  // select sends 0x0C and the strobe 0x05 and 0x04.
  rec.reads(S, {0x80, 0x90}).always(C, 0x04);
  std::string text;
  // The result counts the values written and is not the value answered: an answer to value 0 gives
  // 1, which keeps it apart from the 0 of an inhibited sweep.
  EXPECT_EQ(port.detection_sweep(kDirectionCard, text), 1);
  EXPECT_EQ(text, "AZ");
  EXPECT_EQ(events, (std::vector<std::string>{ev(In(S, 0x80)), ev(In(C, 0x04)), ev(Out(C, 0x0C)),
                                              ev(Out(D, 0x00)), ev(In(C, 0x04)), ev(Out(C, 0x05)),
                                              ev(Out(C, 0x04)), "wait 5", ev(In(S, 0x90))}));
}

TEST_F(PortTest, SweepWithoutAnswerWrites0To255EachFollowedByOneWaitAndOneReadyRead) {
  // Bit 7 alone: neither inhibited nor ever ready, so the sweep runs to its end.
  rec.always(S, 0x80);
  std::string text;
  EXPECT_EQ(port.detection_sweep(kElevationCard, text), 256);
  EXPECT_EQ(text, "");

  // The inhibit input is read once, ahead of the loop, and not again between values.
  std::vector<std::string> want{ev(In(S, 0x80))};
  std::uint8_t control = 0;  // reads back what was written, from 0
  for (int v = 0; v <= 255; ++v) {
    want.push_back(ev(In(C, control)));
    const std::uint8_t selected = control & 0xF7;
    want.push_back(ev(Out(C, selected)));
    want.push_back(ev(Out(D, static_cast<std::uint8_t>(v))));
    // The strobe's own read sees the byte the select has just written.
    want.push_back(ev(In(C, selected)));
    want.push_back(ev(Out(C, selected | 0x01)));
    want.push_back(ev(Out(C, selected & 0xFE)));
    want.push_back("wait 5");
    want.push_back(ev(In(S, 0x80)));
    // What the pulse leaves behind is what the next select reads. Starting from 0 with bit 3
    // cleared, it is 0 again for each value.
    control = selected & 0xFE;
  }
  // One inhibit read and eight events for each of the 256 values, 2049 in total.
  EXPECT_EQ(events, want);
}

TEST_F(PortTest, SweepStopsAtTheValueThatIsAnsweredAndLeavesItLatched) {
  // Ready answers after the write of 37 (status reads: inhibit, then 0..37).
  std::vector<std::uint8_t> status(39, 0x80);
  // Of the 39 reads the first is the inhibit check, so the last one, at index 38, belongs to value
  // 37.
  status.back() = 0x90;
  rec.reads(S, status);
  std::string text = "";
  EXPECT_EQ(port.detection_sweep(kDirectionCard, text), 38);
  EXPECT_EQ(text, "AZ");
  std::vector<Access> data_writes;
  // writes() also holds the control writes, two for the pulse and one for the select per value, so
  // the data writes are picked out by address.
  for (const auto& a : rec.writes())
    if (a.address == D) data_writes.push_back(a);
  ASSERT_EQ(data_writes.size(), 38u);
  EXPECT_EQ(data_writes.back(), Out(D, 37));
  // The ready read comes last: nothing is written after the answer, so 37 stays on the port.
  EXPECT_EQ(events.back(), ev(In(S, 0x90)));
}

TEST(PortAddressTest, EachOfTheSixRegisterAddressesAndNothingElseDecodes) {
  using Set = PortRegister::Set;
  using Reg = PortRegister::Reg;
  // Besides the direct neighbours of both ranges, 0x778 equals 0x378 in its low ten bits and
  // 0x8378 differs from it in the top bit alone. Neither may decode, so the full 16 bits have to
  // be compared.
  const struct {
    std::uint16_t address;
    std::optional<PortRegister> decoded;
  } cases[] = {
      {0x378, PortRegister{Set::kLpt1, Reg::kData}},
      {0x379, PortRegister{Set::kLpt1, Reg::kStatus}},
      {0x37A, PortRegister{Set::kLpt1, Reg::kControl}},
      {0x278, PortRegister{Set::kLpt2, Reg::kData}},
      {0x279, PortRegister{Set::kLpt2, Reg::kStatus}},
      {0x27A, PortRegister{Set::kLpt2, Reg::kControl}},
      {0x377, std::nullopt},
      {0x37B, std::nullopt},
      {0x37F, std::nullopt},
      {0x277, std::nullopt},
      {0x27B, std::nullopt},
      {0x3BC, std::nullopt},
      {0x778, std::nullopt},
      {0x0378 | 0x8000, std::nullopt},
      {0, std::nullopt},
      {0xFFFF, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(port_address_text(c.address));
    EXPECT_EQ(decode_port_address(c.address), c.decoded);
  }
}

TEST(PortAddressTest, TheRegistersOfEachPortSetDecodeToThatSet) {
  // Ties the address constants used for port access to the decoder, so that a change to one
  // without the other fails here.
  for (const auto& [set, name] :
       {std::pair{kLpt1, PortRegister::Set::kLpt1}, std::pair{kLpt2, PortRegister::Set::kLpt2}}) {
    EXPECT_EQ(decode_port_address(set.data), (PortRegister{name, PortRegister::Reg::kData}));
    EXPECT_EQ(decode_port_address(set.status), (PortRegister{name, PortRegister::Reg::kStatus}));
    EXPECT_EQ(decode_port_address(set.control), (PortRegister{name, PortRegister::Reg::kControl}));
  }
}

TEST(PortAddressTest, AddressesAreWrittenInAtLeastThreeHexDigits) {
  // Three digits are the minimum, not a fixed width: 0x0F is padded to 0x00f, while 0x1000 keeps
  // its four. Letters are lower case.
  const struct {
    std::uint16_t address;
    const char* text;
  } cases[] = {{0x378, "0x378"}, {0x27A, "0x27a"},   {0x3BC, "0x3bc"},  {0, "0x000"},
               {0x0F, "0x00f"},  {0x1000, "0x1000"}, {0xFFFF, "0xffff"}};
  for (const auto& c : cases) EXPECT_EQ(port_address_text(c.address), c.text);
  EXPECT_EQ(outside_port_sets(0x3BC),
            "address 0x3bc is in neither port set (LPT1 0x378..0x37a, LPT2 0x278..0x27a)");
}

}  // namespace
}  // namespace hri
