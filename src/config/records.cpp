#include "config/records.h"

#include <unistd.h>

#include <cerrno>

namespace hri {

long read_record_bytes(int fd, std::uint8_t* out, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, out + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<long>(got);
}

namespace {

std::int16_t get_int16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

void put_int16(std::uint8_t* p, std::int16_t v) {
  const auto u = static_cast<std::uint16_t>(v);
  p[0] = static_cast<std::uint8_t>(u & 0xFF);
  p[1] = static_cast<std::uint8_t>(u >> 8);
}

void put_real(std::uint8_t* p, Real v) {
  const Real48Bytes b = encode_real48(v);
  for (std::size_t i = 0; i < b.size(); ++i) p[i] = b[i];
}

}  // namespace

SetupRecord decode_setup_record(const std::uint8_t* bytes) {
  SetupRecord r;
  r.setup_int_1 = get_int16(bytes + 0);
  r.setup_int_2 = get_int16(bytes + 2);
  r.lpt_number = get_int16(bytes + 4);
  r.setup_int_4 = get_int16(bytes + 6);
  r.setup_int_5 = get_int16(bytes + 8);
  r.setup_real_1 = decode_real48(bytes + 10);
  r.setup_real_2 = decode_real48(bytes + 16);
  r.setup_byte = bytes[22];
  return r;
}

AzimuthConstants decode_constants_record(const std::uint8_t* bytes) {
  AzimuthConstants c;
  c.leading_integer = get_int16(bytes + 0);
  c.command_base = decode_real48(bytes + 2);
  c.command_top = decode_real48(bytes + 8);
  c.command_per_degree = decode_real48(bytes + 14);
  c.ccw_stop_direction = decode_real48(bytes + 20);
  c.cw_stop_direction = decode_real48(bytes + 26);
  c.guard_band = decode_real48(bytes + 32);
  return c;
}

std::array<std::uint8_t, kSetupRecordSize> encode_setup_record(const SetupRecord& r) {
  std::array<std::uint8_t, kSetupRecordSize> b{};
  put_int16(b.data() + 0, r.setup_int_1);
  put_int16(b.data() + 2, r.setup_int_2);
  put_int16(b.data() + 4, r.lpt_number);
  put_int16(b.data() + 6, r.setup_int_4);
  put_int16(b.data() + 8, r.setup_int_5);
  put_real(b.data() + 10, r.setup_real_1);
  put_real(b.data() + 16, r.setup_real_2);
  b[22] = r.setup_byte;
  return b;
}

std::array<std::uint8_t, kConstantsRecordSize> encode_constants_record(const AzimuthConstants& c) {
  std::array<std::uint8_t, kConstantsRecordSize> b{};
  put_int16(b.data() + 0, c.leading_integer);
  put_real(b.data() + 2, c.command_base);
  put_real(b.data() + 8, c.command_top);
  put_real(b.data() + 14, c.command_per_degree);
  put_real(b.data() + 20, c.ccw_stop_direction);
  put_real(b.data() + 26, c.cw_stop_direction);
  put_real(b.data() + 32, c.guard_band);
  return b;
}

}  // namespace hri
