// The two station files' records: the setup record of ASEMTIED.DTA
// (23 bytes) and the azimuth constants record of ROTAOPAR.DTA (38 bytes).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "config/real48.h"
#include "console/real.h"

namespace hri {

inline constexpr std::size_t kSetupRecordSize = 23;
inline constexpr std::size_t kConstantsRecordSize = 38;

struct SetupRecord {
  std::int16_t setup_int_1 = 0;
  std::int16_t setup_int_2 = 0;
  std::int16_t lpt_number = 0;
  std::int16_t setup_int_4 = 0;
  std::int16_t setup_int_5 = 0;
  Real setup_real_1;
  Real setup_real_2;
  std::uint8_t setup_byte = 0;
};

struct AzimuthConstants {
  std::int16_t leading_integer = 0;
  Real command_base;
  Real command_top;
  Real command_per_degree;
  Real ccw_stop_direction;
  Real cw_stop_direction;
  Real guard_band;
};

// Reads the first record's bytes from an open station file: up to size
// bytes, fewer only where the file ends; -1 (errno set) when reading fails.
long read_record_bytes(int fd, std::uint8_t* out, std::size_t size);

SetupRecord decode_setup_record(const std::uint8_t* bytes);           // 23 bytes
AzimuthConstants decode_constants_record(const std::uint8_t* bytes);  // 38 bytes
// Encoding (for hri-dta); a real that does not fit raises 205.
std::array<std::uint8_t, kSetupRecordSize> encode_setup_record(const SetupRecord& r);
std::array<std::uint8_t, kConstantsRecordSize> encode_constants_record(const AzimuthConstants& c);

}  // namespace hri
