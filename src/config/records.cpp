// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/records.h"

#include <type_traits>

namespace hri {

namespace {

// Turns the station records into bytes and back. decode and encode walk a record's field table, go
// to each field's offset and let std::visit pick the conversion by the member's type, so the
// layout lives in the tables alone. The public functions only bind them to a table and a size.
// Decoding gets a pointer without a length, so the caller must supply a whole record.
std::int16_t get_int16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

void put_int16(std::uint8_t* p, std::int16_t v) {
  // Split as unsigned, so negative values keep their two's complement bits: -2 is 0xFFFE and is
  // stored as FE FF.
  const auto u = static_cast<std::uint16_t>(v);
  p[0] = static_cast<std::uint8_t>(u & 0xFF);
  p[1] = static_cast<std::uint8_t>(u >> 8);
}

void put_real(std::uint8_t* p, Real v) {
  const Real48Bytes b = encode_real48(v);
  for (std::size_t i = 0; i < b.size(); ++i) p[i] = b[i];
}

template <class Record, std::size_t N>
Record decode(const RecordField<Record> (&fields)[N], const std::uint8_t* bytes) {
  Record r;
  for (const auto& field : fields) {
    const std::uint8_t* p = bytes + field.offset;
    std::visit(
        [&](auto member) {
          auto& value = r.*member;
          using T = std::remove_reference_t<decltype(value)>;
          // Chosen at compile time for each member type; what is neither an integer nor a Real is
          // the single byte.
          if constexpr (std::is_same_v<T, std::int16_t>) {
            value = get_int16(p);
          } else if constexpr (std::is_same_v<T, Real>) {
            value = decode_real48(p);
          } else {
            value = *p;
          }
        },
        field.member);
  }
  return r;
}

template <std::size_t Size, class Record, std::size_t N>
std::array<std::uint8_t, Size> encode(const RecordField<Record> (&fields)[N], const Record& r) {
  // Starts as zeros, so a byte that no field covered would be written as 0.
  std::array<std::uint8_t, Size> bytes{};
  for (const auto& field : fields) {
    std::uint8_t* p = bytes.data() + field.offset;
    std::visit(
        [&](auto member) {
          const auto& value = r.*member;
          using T = std::remove_cvref_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::int16_t>) {
            put_int16(p, value);
          } else if constexpr (std::is_same_v<T, Real>) {
            put_real(p, value);
          } else {
            *p = value;
          }
        },
        field.member);
  }
  return bytes;
}

}  // namespace

SetupRecord decode_setup_record(const std::uint8_t* bytes) { return decode(kSetupFields, bytes); }

AzimuthConstants decode_constants_record(const std::uint8_t* bytes) {
  return decode(kConstantsFields, bytes);
}

std::array<std::uint8_t, kSetupRecordSize> encode_setup_record(const SetupRecord& r) {
  return encode<kSetupRecordSize>(kSetupFields, r);
}

std::array<std::uint8_t, kConstantsRecordSize> encode_constants_record(const AzimuthConstants& c) {
  return encode<kConstantsRecordSize>(kConstantsFields, c);
}

}  // namespace hri
