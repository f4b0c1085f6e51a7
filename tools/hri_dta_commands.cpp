// SPDX-License-Identifier: GPL-2.0-or-later
#include "hri_dta_commands.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <type_traits>
#include <variant>

#include "atomic_file.h"
#include "base/failure.h"
#include "base/hex.h"
#include "base/run_error.h"
#include "config/real48.h"
#include "config/records.h"
#include "config/station_failures.h"
#include "config/station_file.h"
#include "hri_dta_numbers.h"
#include "hri_dta_options.h"
#include "hri_dta_warnings.h"

namespace hri::dta {

namespace fs = std::filesystem;

namespace {

void no_arguments(const CommandLine& line) {
  if (!line.arguments.empty()) throw UsageError{"unexpected argument '" + line.arguments[0] + "'"};
}

// A record's bytes as the file writer takes them.
template <std::size_t N>
std::string_view as_text(const std::array<std::uint8_t, N>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), N};
}

// ------------------------------------------------------------ show

enum class RecordType { kSetup, kConstants };

RecordType record_type(const CommandLine& line, const std::string& file, std::uint64_t length) {
  const std::string base = fs::path(file).filename().string();
  if (line.has("--setup")) return RecordType::kSetup;
  if (line.has("--constants")) return RecordType::kConstants;
  if (same_name_but_case(base, kSetupFileName)) return RecordType::kSetup;
  if (same_name_but_case(base, kConstantsFileName)) return RecordType::kConstants;
  if (length == kSetupRecordSize) return RecordType::kSetup;
  if (length == kConstantsRecordSize) return RecordType::kConstants;
  throw FileError{file + " has " + std::to_string(length) +
                  " bytes: neither a 23-byte setup record nor a 38-byte constants record; "
                  "say which with --setup or --constants"};
}

// Every field of the record by the record's table, "name = value".
template <class Record, std::size_t N>
void print_fields(const RecordField<Record> (&fields)[N], const Record& r) {
  for (const auto& field : fields) {
    std::visit(
        [&](auto member) {
          const auto& value = r.*member;
          if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, Real>)
            std::printf("%s = %s\n", field.name, format_value(value).c_str());
          else
            std::printf("%s = %ld\n", field.name, static_cast<long>(value));
        },
        field.member);
  }
}

}  // namespace

int show(const Arguments& args) {
  const CommandLine line =
      parse_options(args, {.with_value = {}, .flags = {"--setup", "--constants"}});
  if (line.arguments.size() != 1) throw UsageError{"show needs one FILE"};
  if (line.has("--setup") && line.has("--constants"))
    throw UsageError{"give --setup or --constants, not both"};
  const std::string& file = line.arguments[0];

  StationFileRules rules;
  rules.write_protected_is_missing = false;  // shown, with a note
  auto opened = open_station_file(file, rules);
  if (const auto* f = std::get_if<StationFileFailure>(&opened))
    throw FileError{shown_file_error(file, *f, "")};
  const auto length = static_cast<std::uint64_t>(std::get<OpenStationFile>(opened).status.st_size);
  const RecordType type = record_type(line, file, length);
  const std::size_t need = type == RecordType::kSetup ? kSetupRecordSize : kConstantsRecordSize;
  const char* kind = type == RecordType::kSetup ? "setup" : "constants";

  auto read = read_station_record(std::move(std::get<OpenStationFile>(opened)), need);
  if (const auto* f = std::get_if<StationFileFailure>(&read))
    throw FileError{shown_file_error(file, *f, kind)};
  const StationFile& station = std::get<StationFile>(read);
  if (type == RecordType::kSetup)
    print_fields(kSetupFields, decode_setup_record(station.record.data()));
  else
    print_fields(kConstantsFields, decode_constants_record(station.record.data()));

  if (length > need)
    std::fprintf(
        stderr, "hri-dta: note: %s has %llu bytes after the %zu-byte record; ROTAKO ignores them\n",
        file.c_str(), static_cast<unsigned long long>(length - need), need);
  // ROTAKO's own rule, for the user running this: the bits and the system.
  const auto by_rotako = open_station_file(file);
  if (const auto* f = std::get_if<StationFileFailure>(&by_rotako);
      f && f->problem == StationFileProblem::kWriteProtected)
    std::fprintf(stderr, "hri-dta: note: %s\n", write_protected_note(file).c_str());
  return 0;
}

int setup(const Arguments& args) {
  const CommandLine line =
      parse_options(args, {.with_value = {"--lpt", "--output"}, .flags = {"--force"}});
  no_arguments(line);
  SetupRecord r;
  r.lpt_number = 1;
  if (auto v = line.value("--lpt")) r.lpt_number = parse_int16("--lpt", *v);
  const std::string out = line.value("--output").value_or(kSetupFileName);
  const auto bytes = encode_setup_record(r);
  write_file_atomically(out, as_text(bytes), line.has("--force"), WriteWords::kCant);
  std::printf("Wrote %s: lpt_number = %d (LPT%d)\n", out.c_str(), r.lpt_number,
              r.lpt_number == 1 ? 1 : 2);
  return 0;
}

int constants(const Arguments& args) {
  static const std::vector<std::string> numbers = {"--base",     "--top",     "--per-degree",
                                                   "--ccw-stop", "--cw-stop", "--guard"};
  std::vector<std::string> with_value = numbers;
  with_value.push_back("--output");
  const CommandLine line = parse_options(args, {.with_value = with_value, .flags = {"--force"}});
  no_arguments(line);
  std::string missing;
  for (const auto& name : numbers)
    if (!line.value(name)) missing += (missing.empty() ? "" : ", ") + name;
  if (!missing.empty()) throw UsageError{"missing " + missing};

  AzimuthConstants c;
  c.command_base = stored_real("--base", *line.value("--base"));
  c.command_top = stored_real("--top", *line.value("--top"));
  c.command_per_degree = stored_real("--per-degree", *line.value("--per-degree"));
  c.ccw_stop_direction = stored_real("--ccw-stop", *line.value("--ccw-stop"));
  c.cw_stop_direction = stored_real("--cw-stop", *line.value("--cw-stop"));
  c.guard_band = stored_real("--guard", *line.value("--guard"));

  const std::string out = line.value("--output").value_or(kConstantsFileName);
  const auto bytes = encode_constants_record(c);
  write_file_atomically(out, as_text(bytes), line.has("--force"), WriteWords::kCant);
  for (const auto& w : constants_warnings(c))
    std::fprintf(stderr, "hri-dta: warning: %s\n", w.c_str());
  std::printf("Wrote %s\n", out.c_str());
  return 0;
}

int encode(const Arguments& args) {
  const CommandLine line = parse_options(args, {});
  if (line.arguments.size() != 1) throw UsageError{"encode needs one number"};
  const std::string& text = line.arguments[0];
  const Real48Bytes b = parse_real48("encode", text);
  std::string out;
  for (std::uint8_t byte : b) {
    if (!out.empty()) out += ' ';
    out += hex_digits(byte, 2, true);
  }
  std::printf("%s\n", out.c_str());
  return 0;
}

int decode(const Arguments& args) {
  const CommandLine line = parse_options(args, {});
  std::vector<std::string> tokens;
  for (const auto& a : line.arguments) {
    std::size_t i = 0;
    while (i < a.size()) {
      while (i < a.size() && std::isspace(static_cast<unsigned char>(a[i]))) ++i;
      std::size_t j = i;
      while (j < a.size() && !std::isspace(static_cast<unsigned char>(a[j]))) ++j;
      if (j > i) tokens.push_back(a.substr(i, j - i));
      i = j;
    }
  }
  if (tokens.size() == 1 && tokens[0].size() == 12) {  // "7DCDCCCCCC4C"
    const std::string all = tokens[0];
    tokens.clear();
    for (std::size_t i = 0; i < 12; i += 2) tokens.push_back(all.substr(i, 2));
  }
  const std::string form =
      "decode needs six bytes as hexadecimal pairs, like \"7D CD CC CC CC 4C\"";
  if (tokens.size() != 6) throw UsageError{form};
  Real48Bytes b{};
  for (std::size_t i = 0; i < 6; ++i) {
    const std::string& t = tokens[i];
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), b[i], 16);
    if (t.size() != 2 || error != std::errc() || end != t.data() + t.size())
      throw UsageError{form + "; '" + t + "' is not one"};
  }
  std::printf("%s\n", format_value(decode_real48(b)).c_str());
  return 0;
}

}  // namespace hri::dta
