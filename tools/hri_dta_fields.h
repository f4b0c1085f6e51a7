// SPDX-License-Identifier: GPL-2.0-or-later
// The fields of a station file's records as hri-dta shows and changes them:
// what each is, in a word; its value as text; the option that sets it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/real.h"
#include "config/real48.h"
#include "config/records.h"
#include "hri_dta_numbers.h"
#include "hri_dta_options.h"

namespace hri::dta {

// What the field is, in a few words; "not used by these programs" for a
// field ROTAKO keeps without using (the station's other programs wrote it).
const char* words_for(std::string_view field);

// A field's value as show prints it.
template <class Record>
std::string value_text(const RecordField<Record>& field, const Record& r) {
  return std::visit(
      [&](auto member) {
        const auto& value = r.*member;
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, Real>)
          return format_value(value);
        else
          return std::to_string(static_cast<long>(value));
      },
      field.member);
}

// Every field of the record by the record's table, "name = value", each
// with what it is after a '#'.
template <class Record, std::size_t N>
void print_fields(const RecordField<Record> (&fields)[N], const Record& r) {
  for (const auto& field : fields) {
    const std::string line = std::string(field.name) + " = " + value_text(field, r);
    std::printf("%-30s # %s\n", line.c_str(), words_for(field.name));
  }
}

// The field an option sets.
struct FieldOption {
  int option;
  const char* field;
};

inline constexpr FieldOption kSetupFieldOptions[] = {{kLpt, "lpt_number"}};
inline constexpr FieldOption kConstantsFieldOptions[] = {
    {kBase, "command_base"},
    {kTop, "command_top"},
    {kPerDegree, "command_per_degree"},
    {kCcwStop, "ccw_stop_direction"},
    {kCwStop, "cw_stop_direction"},
    {kGuard, "guard_band"},
};

// Whether the line gives any of the options.
template <std::size_t M>
bool gives_any(const Options& line, const FieldOption (&options)[M]) {
  return std::any_of(std::begin(options), std::end(options),
                     [&](const FieldOption& o) { return line.value(o.option).has_value(); });
}

// Sets in r the fields the line gives (its numbers checked as every
// number of hri-dta is); gives those fields, in the table's order.
template <class Record, std::size_t N, std::size_t M>
std::vector<const RecordField<Record>*> set_fields(const Options& line,
                                                   const RecordField<Record> (&fields)[N],
                                                   const FieldOption (&options)[M], Record& r) {
  std::vector<const RecordField<Record>*> set;
  for (const auto& o : options) {
    const auto value = line.value(o.option);
    if (!value) continue;
    for (const auto& field : fields) {
      if (std::string_view(field.name) != o.field) continue;
      std::visit(
          [&](auto member) {
            auto& target = r.*member;
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(target)>, Real>)
              target = stored_real(line.name(o.option), *value);
            else
              target = static_cast<std::remove_cvref_t<decltype(target)>>(
                  parse_int16(line.name(o.option), *value));
          },
          field.member);
      set.push_back(&field);
    }
  }
  return set;
}

// The bytes a field takes in its record.
template <class Record>
std::size_t field_size(const RecordField<Record>& field) {
  return std::visit(
      [](auto member) -> std::size_t {
        using Value = std::remove_cvref_t<decltype(std::declval<Record>().*member)>;
        if constexpr (std::is_same_v<Value, Real>)
          return std::tuple_size_v<Real48Bytes>;
        else
          return sizeof(Value);
      },
      field.member);
}

// The fields' bytes from record copied into bytes (a file's, which starts
// with a record), every other byte kept.
template <class Record, std::size_t N>
void copy_fields(const std::vector<const RecordField<Record>*>& fields,
                 const std::array<std::uint8_t, N>& record, std::string& bytes) {
  for (const auto* field : fields)
    std::copy_n(record.begin() + static_cast<std::ptrdiff_t>(field->offset), field_size(*field),
                bytes.begin() + static_cast<std::ptrdiff_t>(field->offset));
}

}  // namespace hri::dta
