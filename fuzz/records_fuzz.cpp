// SPDX-License-Identifier: GPL-2.0-or-later
// Both record decoders on any bytes: decoding never fails, and a decoded
// record encodes back to bytes that decode to the same record.
#include <cstring>
#include <vector>

#include "config/records.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hri;
  std::vector<std::uint8_t> buf(data, data + size);
  buf.resize(kConstantsRecordSize, 0);
  SetupRecord s = decode_setup_record(buf.data());
  auto s_bytes = encode_setup_record(s);
  SetupRecord s2 = decode_setup_record(s_bytes.data());
  fuzz::require(s2.lpt_number == s.lpt_number && s2.setup_real_1 == s.setup_real_1 &&
                s2.setup_real_2 == s.setup_real_2 && s2.setup_byte == s.setup_byte);
  AzimuthConstants c = decode_constants_record(buf.data());
  auto c_bytes = encode_constants_record(c);
  AzimuthConstants c2 = decode_constants_record(c_bytes.data());
  fuzz::require(c2.leading_integer == c.leading_integer && c2.command_base == c.command_base &&
                c2.command_top == c.command_top && c2.command_per_degree == c.command_per_degree &&
                c2.ccw_stop_direction == c.ccw_stop_direction &&
                c2.cw_stop_direction == c.cw_stop_direction && c2.guard_band == c.guard_band);
  return 0;
}
