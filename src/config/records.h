// SPDX-License-Identifier: GPL-2.0-or-later
// The two station files' records: the setup record of ASEMTIED.DTA
// (23 bytes) and the azimuth constants record of ROTAOPAR.DTA (38 bytes).
// One table of fields per record gives each field's name, offset and type:
// encoding, decoding and hri-dta show all go by it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <variant>

#include "base/real.h"
#include "config/real48.h"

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

// One field of a record: a 16-bit little-endian integer, a 6-byte real or
// one byte, at its offset in the record's bytes.
template <class Record>
struct RecordField {
  const char* name;
  std::size_t offset;
  std::variant<std::int16_t Record::*, Real Record::*, std::uint8_t Record::*> member;
};

inline constexpr RecordField<SetupRecord> kSetupFields[] = {
    {"setup_int_1", 0, &SetupRecord::setup_int_1},
    {"setup_int_2", 2, &SetupRecord::setup_int_2},
    {"lpt_number", 4, &SetupRecord::lpt_number},
    {"setup_int_4", 6, &SetupRecord::setup_int_4},
    {"setup_int_5", 8, &SetupRecord::setup_int_5},
    {"setup_real_1", 10, &SetupRecord::setup_real_1},
    {"setup_real_2", 16, &SetupRecord::setup_real_2},
    {"setup_byte", 22, &SetupRecord::setup_byte},
};

inline constexpr RecordField<AzimuthConstants> kConstantsFields[] = {
    {"leading_integer", 0, &AzimuthConstants::leading_integer},
    {"command_base", 2, &AzimuthConstants::command_base},
    {"command_top", 8, &AzimuthConstants::command_top},
    {"command_per_degree", 14, &AzimuthConstants::command_per_degree},
    {"ccw_stop_direction", 20, &AzimuthConstants::ccw_stop_direction},
    {"cw_stop_direction", 26, &AzimuthConstants::cw_stop_direction},
    {"guard_band", 32, &AzimuthConstants::guard_band},
};

SetupRecord decode_setup_record(const std::uint8_t* bytes);           // 23 bytes
AzimuthConstants decode_constants_record(const std::uint8_t* bytes);  // 38 bytes
// Encoding (for hri-dta); a real that does not fit raises 205.
std::array<std::uint8_t, kSetupRecordSize> encode_setup_record(const SetupRecord& r);
std::array<std::uint8_t, kConstantsRecordSize> encode_constants_record(const AzimuthConstants& c);

}  // namespace hri
