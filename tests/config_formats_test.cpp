// SPDX-License-Identifier: GPL-2.0-or-later
// The 6-byte real of the station files and the two record layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "base/run_error.h"
#include "config/real48.h"
#include "config/records.h"

namespace hri {
namespace {

// Checks the six-byte real and the two records that contain it against bytes written out by hand.
// The first byte is the exponent plus 129, where 0 means the value zero; the other five hold the
// fraction, lowest byte first, with the sign in the top bit of the last. Together with the leading
// 1, which is not stored, that gives 40 significant bits. Bytes are mostly compared as hex() texts
// so that a failure shows them, and error_of() turns a raised error into a number. Random values
// then cover what the tables leave out.
std::string hex(const Real48Bytes& b) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%02X %02X %02X %02X %02X %02X", b[0], b[1], b[2], b[3], b[4],
                b[5]);
  return buf;
}

Real48Bytes bytes(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                  std::uint8_t b4, std::uint8_t b5) {
  return {b0, b1, b2, b3, b4, b5};
}

// Gives 0 when the value can be encoded, otherwise the number of the error raised.
int error_of(long double v) {
  try {
    encode_real48(Real(v));
  } catch (const RunError& e) {
    return e.code;
  }
  return 0;
}

struct Encoding {
  long double value;
  const char* text;
};

TEST(Real48, TableBothWays) {
  // 90 is 1.40625 * 2^6: the exponent byte is 129 + 6 = 135 (87), and 0.40625 * 128 = 52 (34) goes
  // into the last byte. For -90.5 the fraction gives 53 (35), and the sign bit makes it B5.
  const Encoding table[] = {
      {0.0L, "00 00 00 00 00 00"},   {0.5L, "80 00 00 00 00 00"},    {1.0L, "81 00 00 00 00 00"},
      {-1.0L, "81 00 00 00 00 80"},  {2.0L, "82 00 00 00 00 00"},    {90.0L, "87 00 00 00 00 34"},
      {-90.5L, "87 00 00 00 00 B5"}, {180.0L, "88 00 00 00 00 34"},  {255.0L, "88 00 00 00 00 7F"},
      {360.0L, "89 00 00 00 00 34"}, {1000.0L, "8A 00 00 00 00 7A"},
  };
  for (const auto& row : table) {
    const Real48Bytes b = encode_real48(Real(row.value));
    EXPECT_EQ(hex(b), row.text) << static_cast<double>(row.value);
    EXPECT_EQ(decode_real48(b).value(), row.value) << row.text;
  }
  // 0.1 is not exact: the nearest value, rounded up, and its decoding is
  // that value, within half a unit of the 40th bit of 0.1.
  const Real48Bytes tenth = encode_real48(Real(0.1L));
  EXPECT_EQ(hex(tenth), "7D CD CC CC CC 4C");
  const long double back = decode_real48(tenth).value();
  EXPECT_GT(back, 0.1L);
  EXPECT_LE(back - 0.1L, 0x1p-44L);
  // In the stored 4C the sign bit takes the place of the leading 1. Putting the 1 back gives CC,
  // and the 40 bits then count units of 2^-43.
  EXPECT_EQ(back, 0xCCCCCCCCCDp-43L);
}

TEST(Real48, RoundingHalvesUpAndCarryRaisesTheExponent) {
  // From 1 to 2 the last kept bit is worth 2^-39. So 2^-40 is exactly half and goes up, away from
  // zero for the negative value too, while 2^-41 is dropped. 2 - 2^-41 rounds up to 2, which needs
  // the next exponent byte, 82.
  EXPECT_EQ(hex(encode_real48(Real(1.0L + 0x1p-40L))), "81 01 00 00 00 00");
  EXPECT_EQ(hex(encode_real48(Real(-(1.0L + 0x1p-40L)))), "81 01 00 00 00 80");
  EXPECT_EQ(hex(encode_real48(Real(1.0L + 0x1p-41L))), "81 00 00 00 00 00");
  EXPECT_EQ(hex(encode_real48(Real(2.0L - 0x1p-41L))), "82 00 00 00 00 00");
  EXPECT_EQ(hex(encode_real48(Real(2.0L - 0x1p-39L))), "81 FF FF FF FF 7F");
}

TEST(Real48, ZeroExponentIsZeroWhateverFollows) {
  for (const auto& b :
       {bytes(0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF), bytes(0x00, 0x12, 0x34, 0x56, 0x78, 0x9A),
        bytes(0x00, 0x00, 0x00, 0x00, 0x00, 0x80)}) {
    const long double v = decode_real48(b).value();
    EXPECT_EQ(v, 0.0L) << hex(b);
    // -0.0 compares equal to 0.0, so the sign needs its own check; the last pattern has nothing
    // but the sign bit set.
    EXPECT_FALSE(std::signbit(v)) << hex(b);
  }
}

TEST(Real48, OverflowRaises205) {
  EXPECT_EQ(hex(encode_real48(Real(kRealMax))), "FF FF FF FF FF 7F");
  EXPECT_EQ(hex(encode_real48(Real(-kRealMax))), "FF FF FF FF FF FF");
  EXPECT_EQ(decode_real48(bytes(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F)).value(), kRealMax);
  // The largest exponent byte, 255, stands for 2^126; 2^127 would need 256.
  EXPECT_EQ(error_of(0x1p127L), 205);
  EXPECT_EQ(error_of(-0x1p127L), 205);
  EXPECT_EQ(error_of((2.0L - 0x1p-41L) * 0x1p126L), 205);  // rounds up past the largest
  EXPECT_EQ(error_of(1e300L), 205);
  EXPECT_EQ(error_of(INFINITY), 205);
  EXPECT_EQ(error_of(NAN), 207);
}

TEST(Real48, UnderflowGivesZero) {
  // The exponent byte is 129 - 128 = 1, the smallest that doesn't mean zero.
  EXPECT_EQ(hex(encode_real48(Real(0x1p-128L))), "01 00 00 00 00 00");
  EXPECT_EQ(decode_real48(bytes(0x01, 0, 0, 0, 0, 0)).value(), 0x1p-128L);
  EXPECT_EQ(hex(encode_real48(Real(0x1p-129L))), "00 00 00 00 00 00");
  EXPECT_EQ(hex(encode_real48(Real(-0x1p-130L))), "00 00 00 00 00 00");
  EXPECT_EQ(hex(encode_real48(Real(1e-300L))), "00 00 00 00 00 00");
  // Just below 2^-128 by less than half a unit: rounds up into range.
  EXPECT_EQ(hex(encode_real48(Real((2.0L - 0x1p-41L) * 0x1p-129L))), "01 00 00 00 00 00");
}

// Between 2^-129 and 2^-128 the biased exponent would be 0: the value is
// 0, and zero is six 0 bytes: no fraction bits, no sign.
TEST(Real48, BelowTheSmallestWithFractionBitsIsSixZeroBytes) {
  // All of these stay below 2^-128 after rounding, even the one with 2 - 2^-38, which fits in 40
  // bits without a carry.
  for (const long double v : {1.5L * 0x1p-129L, -1.5L * 0x1p-129L, 1.25L * 0x1p-129L,
                              (2.0L - 0x1p-38L) * 0x1p-129L, -(1.0L + 0x1p-39L) * 0x1p-129L}) {
    SCOPED_TRACE(static_cast<double>(v));
    EXPECT_EQ(hex(encode_real48(Real(v))), "00 00 00 00 00 00");
    EXPECT_EQ(round_to_real48(Real(v)).value(), 0.0L);
  }
}

// The 40-bit rounding worked out independently: |x| scaled so that its
// 40 kept bits are the integer part, plus one half, floored.
long double rounded_to_40_bits(long double x) {
  int exp = 0;
  std::frexp(x, &exp);
  // frexp gives a fraction from 0.5 up to 1, so the power of the leading 1 is one less.
  const int k = exp - 1;
  const long double scaled = std::ldexp(std::fabs(x), 39 - k);
  // A carry to 2^40 needs no special step, as scaling back yields the next power of two. For x =
  // 1, k is 0 and scaled is 2^39.
  const long double r = std::ldexp(std::floor(scaled + 0.5L), k - 39);
  return x < 0 ? -r : r;
}

TEST(Real48, RandomDoublesRoundTrip) {
  std::mt19937_64 rng(20240907);
  std::uniform_real_distribution<double> mantissa(1.0, 2.0);
  // Kept clear of both ends of the range: even a value that rounding carries up from 2^125 to
  // 2^126 can still be stored.
  std::uniform_int_distribution<int> exponent(-127, 125);
  for (int i = 0; i < 100000; ++i) {
    double x = std::ldexp(mantissa(rng), exponent(rng));
    if (rng() & 1) x = -x;
    const Real48Bytes b = encode_real48(Real(x));
    const long double back = decode_real48(b).value();
    ASSERT_EQ(back, rounded_to_40_bits(x)) << x << " -> " << hex(b);
    // Rounding is off by at most half a unit, 2^(k-40) for a value of at least 2^k, hence this
    // relative limit.
    ASSERT_LE(std::fabs(back - x), std::ldexp(std::fabs(x), -40)) << x;
    ASSERT_EQ(hex(encode_real48(Real(back))), hex(b)) << x;  // stored values are kept exactly
  }
}

TEST(Real48, EveryStoredValueDecodesAndEncodesBack) {
  std::mt19937_64 rng(38);
  for (int i = 0; i < 100000; ++i) {
    Real48Bytes b{};
    for (auto& byte : b) byte = static_cast<std::uint8_t>(rng());
    // Such bytes decode to zero and would come back as six 0 bytes, not as they were.
    if (b[0] == 0) continue;
    ASSERT_EQ(hex(encode_real48(decode_real48(b))), hex(b));
  }
}

// Hand-made records: each field at its offset, little-endian.
TEST(Records, SetupFieldsAtTheirOffsets) {
  // Five integers of 2 bytes, two reals of 6 and one byte make 23. The integers are signed: FE FF
  // is 65534 - 65536 = -2.
  const std::uint8_t raw[kSetupRecordSize] = {
      0x01, 0x00,                          // setup_int_1 = 1
      0xFE, 0xFF,                          // setup_int_2 = -2
      0xFF, 0xFF,                          // lpt_number = -1
      0x34, 0x12,                          // setup_int_4 = 0x1234
      0x00, 0x80,                          // setup_int_5 = -32768
      0x87, 0x00, 0x00, 0x00, 0x00, 0xB5,  // setup_real_1 = -90.5
      0x8A, 0x00, 0x00, 0x00, 0x00, 0x7A,  // setup_real_2 = 1000
      0xA5,                                // setup_byte
  };
  const SetupRecord r = decode_setup_record(raw);
  EXPECT_EQ(r.setup_int_1, 1);
  EXPECT_EQ(r.setup_int_2, -2);
  EXPECT_EQ(r.lpt_number, -1);
  EXPECT_EQ(r.setup_int_4, 0x1234);
  EXPECT_EQ(r.setup_int_5, -32768);
  EXPECT_EQ(r.setup_real_1.value(), -90.5L);
  EXPECT_EQ(r.setup_real_2.value(), 1000.0L);
  EXPECT_EQ(r.setup_byte, 0xA5);
  const auto again = encode_setup_record(r);
  EXPECT_TRUE(std::equal(again.begin(), again.end(), raw));
}

TEST(Records, ConstantsFieldsAtTheirOffsets) {
  const std::uint8_t raw[kConstantsRecordSize] = {
      0x07, 0x01,                          // leading_integer = 263
      0x85, 0x00, 0x00, 0x00, 0x00, 0x20,  // command_base = 20
      0x88, 0x00, 0x00, 0x00, 0x00, 0x48,  // command_top = 200
      0x80, 0x00, 0x00, 0x00, 0x00, 0x00,  // command_per_degree = 0.5
      0x88, 0x00, 0x00, 0x00, 0x00, 0x34,  // ccw_stop_direction = 180
      0x87, 0x00, 0x00, 0x00, 0x00, 0xB5,  // cw_stop_direction = -90.5
      0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // guard_band = 0 (exponent 0)
  };
  const AzimuthConstants c = decode_constants_record(raw);
  EXPECT_EQ(c.leading_integer, 263);
  EXPECT_EQ(c.command_base.value(), 20.0L);
  EXPECT_EQ(c.command_top.value(), 200.0L);
  EXPECT_EQ(c.command_per_degree.value(), 0.5L);
  EXPECT_EQ(c.ccw_stop_direction.value(), 180.0L);
  EXPECT_EQ(c.cw_stop_direction.value(), -90.5L);
  EXPECT_EQ(c.guard_band.value(), 0.0L);
  auto again = encode_constants_record(c);
  // Zero is written as six 0 bytes.
  for (int i = 32; i < 38; ++i) EXPECT_EQ(again[static_cast<std::size_t>(i)], 0) << i;
  // guard_band starts at 2 + 5 * 6 = 32. In raw it has FF behind the zero exponent, which encoding
  // doesn't bring back, so the comparison stops before it.
  EXPECT_TRUE(std::equal(again.begin(), again.begin() + 32, raw));
}

TEST(Records, EncodingARealTooLargeRaises205) {
  AzimuthConstants c;
  // Real itself can hold 2^127, so the error comes from encoding the record.
  c.guard_band = Real(0x1p127L);
  try {
    encode_constants_record(c);
    FAIL() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.code, 205);
  }
}

}  // namespace
}  // namespace hri
