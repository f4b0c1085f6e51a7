// SPDX-License-Identifier: GPL-2.0-or-later
#include "hri_dta_commands.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <tuple>
#include <variant>

#include "atomic_file.h"
#include "base/failure.h"
#include "base/hex.h"
#include "base/run_error.h"
#include "base/unique_fd.h"
#include "config/real48.h"
#include "config/records.h"
#include "config/station_failures.h"
#include "config/station_file.h"
#include "hri_dta_fields.h"
#include "hri_dta_numbers.h"
#include "hri_dta_options.h"
#include "hri_dta_points.h"
#include "hri_dta_warnings.h"

namespace hri::dta {

namespace fs = std::filesystem;

namespace {

// More than at_most arguments: the first one too many is refused.
void arguments_at_most(const Options& line, std::size_t at_most) {
  // The argument at index at_most is the first beyond the limit: with a limit of 1 and the
  // arguments A B C, the message names B.
  if (line.arguments().size() > at_most)
    throw UsageError{"unexpected argument '" + line.arguments()[at_most] + "'"};
}

constexpr CommandLineOption kShowOptions[] = {kSetupTypeOption, kConstantsTypeOption};
constexpr CommandLineOption kSetupOptions[] = {kLptOption, kOutputOption, kForceOption};
constexpr CommandLineOption kConstantsOptions[] = {
    kBaseOption,  kTopOption,    kPerDegreeOption, kCcwStopOption, kCwStopOption,
    kGuardOption, kOutputOption, kForceOption,     kPointOption,
};

// A record's bytes as the file writer takes them.
template <std::size_t N>
std::string_view as_text(const std::array<std::uint8_t, N>& bytes) {
  // The view borrows the array, so the record must stay in a named variable until the write is
  // done. The length is given outright because a record may hold zero bytes.
  return {reinterpret_cast<const char*>(bytes.data()), N};
}

// ------------------------------------------------------------ show

enum class RecordType { kSetup, kConstants };

// The record a file holds by its name, else by its size.
std::optional<RecordType> record_type_of(const std::string& file, std::uint64_t length) {
  // The directory part is dropped and letter case ignored. A known name outweighs the size, so a
  // 38-byte file under the setup name still counts as a setup record.
  const std::string base = fs::path(file).filename().string();
  if (same_name_but_case(base, kSetupFileName)) return RecordType::kSetup;
  if (same_name_but_case(base, kConstantsFileName)) return RecordType::kConstants;
  if (length == kSetupRecordSize) return RecordType::kSetup;
  if (length == kConstantsRecordSize) return RecordType::kConstants;
  // Neither name nor size tells. The callers differ here: show then asks for --setup or
  // --constants, while a change in place goes ahead with the type of its command.
  return std::nullopt;
}

const char* kind_of(RecordType type) { return type == RecordType::kSetup ? "setup" : "constants"; }

RecordType record_type(const Options& line, const std::string& file, std::uint64_t length) {
  // An option on the line outweighs both name and size. The order of these two tests doesn't
  // matter, since show has already refused the two options together.
  if (line.has(kSetupType)) return RecordType::kSetup;
  if (line.has(kConstantsType)) return RecordType::kConstants;
  if (const auto type = record_type_of(file, length)) return *type;
  throw FileError{file + " has " + std::to_string(length) +
                  " bytes: neither a 23-byte setup record nor a 38-byte constants record; "
                  "say which with --setup or --constants"};
}

// ------------------------------------------------------------ a change in place

// A station file as it is: every byte (the record and what follows it)
// and its permission bits.
struct WholeFile {
  std::string bytes;
  mode_t mode = 0;
};

// Reads the record first and then whatever follows it from the same descriptor, so that a change
// in place can write the trailing bytes back. Failures leave as FileError, worded with kind.
WholeFile read_whole(const std::string& file, std::size_t record_size, const char* kind) {
  StationFileRules rules;
  rules.write_protected_is_missing = false;  // changed all the same; show notes it
  auto opened = open_station_file(file, rules);
  if (const auto* f = std::get_if<StationFileFailure>(&opened)) {
    std::string message = shown_file_error(file, *f, kind);
    if (f->problem == StationFileProblem::kMissing)
      message += " (a new file is written with -o FILE)";
    throw FileError{message};
  }
  auto read = read_station_record(std::move(std::get<OpenStationFile>(opened)), record_size);
  if (const auto* f = std::get_if<StationFileFailure>(&read))
    throw FileError{shown_file_error(file, *f, kind)};
  StationFile& station = std::get<StationFile>(read);
  WholeFile whole;
  whole.bytes.assign(station.record.begin(), station.record.end());
  // The file type bits are masked off, leaving the permission bits that the rewritten file is
  // given again.
  whole.mode = station.status.st_mode & 07777;
  char chunk[4096];
  for (;;) {
    // Goes on from where reading the record left the descriptor. A chunk that isn't full means the
    // end: 7 bytes after the record end the loop at once, while exactly 4096 take a second round
    // that gets 0.
    const long got = read_all(station.fd.get(), chunk, sizeof chunk);
    if (got < 0) throw FileError{"can't read " + file + ": " + std::strerror(errno)};
    whole.bytes.append(chunk, static_cast<std::size_t>(got));
    if (got < static_cast<long>(sizeof chunk)) break;
  }
  return whole;
}

// Changes the fields given on the line in FILE, in place, and keeps every
// other byte; a change is whole or not made at all.  Gives the record as
// changed.
template <class Record, std::size_t N, std::size_t M, class Decode, class Encode>
Record change_in_place(const Options& line, const std::string& file,
                       const RecordField<Record> (&fields)[N], const FieldOption (&options)[M],
                       RecordType type, Decode decode, Encode encode) {
  const char* const kind = kind_of(type);
  // Refused before the file is opened, so a contradictory line changes nothing.
  if (line.has(kOutput) || line.has(kForce))
    throw UsageError{"FILE is changed in place: give -o FILE to write a new one, not both"};
  if (!gives_any(line, options)) throw UsageError{"give the fields to change in " + file};

  // The record size comes from the return type of encode at compile time; the call inside decltype
  // is never run.
  WholeFile whole = read_whole(file, std::tuple_size_v<decltype(encode(Record{}))>, kind);
  // A setup record's field is not written into a constants file, nor the
  // other way round.
  if (const auto held = record_type_of(file, whole.bytes.size()); held && *held != type)
    throw FileError{file + " holds a " + kind_of(*held) + " record, not a " + kind + " record"};
  Record r = decode(reinterpret_cast<const std::uint8_t*>(whole.bytes.data()));
  const auto changed = set_fields(line, fields, options, r);
  // Just the bytes of the changed fields are taken from the new encoding. The other fields keep
  // their bytes from the file, even where decoding and encoding again would give different ones.
  copy_fields(changed, encode(r), whole.bytes);
  std::string report;
  for (const auto* field : changed)
    report +=
        (report.empty() ? "" : ", ") + std::string(field->name) + " = " + value_text(*field, r);
  // Replacing is always allowed here, as the target is the file just read. A failure throws, so
  // the report below is printed only for a change that was made.
  write_file_atomically(file, whole.bytes, true, WriteWords::kCant, whole.mode);
  std::printf("Changed %s: %s\n", file.c_str(), report.c_str());
  return r;
}

}  // namespace

// Opens the file, settles the record type, reads that many bytes and prints the fields on standard
// output. The notes go to standard error, so they don't mix with the result.
int show(const Arguments& args) {
  const Options line(kShowOptions, args);
  if (line.arguments().size() != 1) throw UsageError{"show needs one FILE"};
  if (line.has(kSetupType) && line.has(kConstantsType))
    throw UsageError{"give --setup or --constants, not both"};
  const std::string& file = line.arguments()[0];

  StationFileRules rules;
  rules.write_protected_is_missing = false;  // shown, with a note
  auto opened = open_station_file(file, rules);
  // The kind is left empty because the record type isn't known yet.
  if (const auto* f = std::get_if<StationFileFailure>(&opened))
    throw FileError{shown_file_error(file, *f, "")};
  // The length must be taken now: it helps to choose the type, and the opened file is moved away
  // by the read below.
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

  // A longer file is shown all the same. A setup record in a 25-byte file leaves 2 bytes over, and
  // the note says so.
  if (length > need)
    std::fprintf(stderr,
                 "hri-dta: note: %s has %llu %s after the %zu-byte record; ROTAKO ignores %s\n",
                 file.c_str(), static_cast<unsigned long long>(length - need),
                 length - need == 1 ? "byte" : "bytes", need, length - need == 1 ? "it" : "them");
  // ROTAKO's own rule, for the user running this: the bits and the system.
  const auto by_rotako = open_station_file(file);
  // Other failures of this second opening are passed over, because the fields have already been
  // shown.
  if (const auto* f = std::get_if<StationFileFailure>(&by_rotako);
      f && f->problem == StationFileProblem::kWriteProtected)
    std::fprintf(stderr, "hri-dta: note: %s\n", write_protected_note(file).c_str());
  return 0;
}

// With a FILE it changes that file in place; without one it writes a new record to the -o name or
// the default name.
int setup(const Arguments& args) {
  const Options line(kSetupOptions, args);
  arguments_at_most(line, 1);
  if (line.arguments().size() == 1) {
    change_in_place(line, line.arguments()[0], kSetupFields, kSetupFieldOptions, RecordType::kSetup,
                    decode_setup_record, encode_setup_record);
    return 0;
  }
  SetupRecord r;
  // Without --lpt the new record gets printer port 1.
  r.lpt_number = 1;
  if (auto v = line.value(kLpt)) r.lpt_number = parse_int16("--lpt", *v);
  const std::string out = line.value(kOutput).value_or(kSetupFileName);
  const auto bytes = encode_setup_record(r);
  write_file_atomically(out, as_text(bytes), line.has(kForce), WriteWords::kCant);
  // The number is shown as stored, while the port in brackets is LPT1 for 1 and LPT2 for any other
  // value.
  std::printf("Wrote %s: lpt_number = %d (LPT%d)\n", out.c_str(), r.lpt_number,
              r.lpt_number == 1 ? 1 : 2);
  return 0;
}

// Works in one of three ways: FILE changes fields in place, --point fits the constants to measured
// points, and otherwise the numbers are all taken from the line.
int constants(const Arguments& args) {
  // Lists --point as repeatable, so its values are fetched together with values().
  static constexpr int kRepeatable[] = {kPoint};
  const Options line(kConstantsOptions, args, kRepeatable);
  arguments_at_most(line, 1);
  const std::vector<std::string> points = line.values(kPoint);
  if (line.arguments().size() == 1) {
    // Checked before the file is read, so the refusal leaves it untouched.
    if (!points.empty()) throw UsageError{"--point writes a new file: give -o FILE, not FILE"};
    // The whole changed record comes back, so the warnings below also weigh the fields that were
    // not given on the line.
    const AzimuthConstants c =
        change_in_place(line, line.arguments()[0], kConstantsFields, kConstantsFieldOptions,
                        RecordType::kConstants, decode_constants_record, encode_constants_record);
    for (const auto& w : constants_warnings(c))
      std::fprintf(stderr, "hri-dta: warning: %s\n", w.c_str());
    return 0;
  }
  AzimuthConstants c;
  if (!points.empty()) {
    // These three come out of the fit, so a value given by hand would compete with it.
    for (const int fitted : {kBase, kTop, kPerDegree})
      if (line.value(fitted))
        throw UsageError{"--point fits " + line.name(fitted) + ": give --point or " +
                         line.name(fitted) + ", not both"};
    // The stops must still be given by hand. The guard band may be left out here and is passed on
    // as an optional value, unlike in the branch without points.
    std::string missing;
    for (const int id : {kCcwStop, kCwStop})
      if (!line.value(id)) missing += (missing.empty() ? "" : ", ") + line.name(id);
    if (!missing.empty()) throw UsageError{"missing " + missing};
    c = fitted_constants(points, *line.value(kCcwStop), *line.value(kCwStop), line.value(kGuard),
                         stdout);
  } else {
    static constexpr int kNumbers[] = {kBase, kTop, kPerDegree, kCcwStop, kCwStop, kGuard};
    // Collects the absent options first, so that one message names them all, as in "missing
    // --base, --guard". Past this check each value below can be dereferenced.
    std::string missing;
    for (const int id : kNumbers)
      if (!line.value(id)) missing += (missing.empty() ? "" : ", ") + line.name(id);
    if (!missing.empty()) throw UsageError{"missing " + missing};
    c.command_base = stored_real("--base", *line.value(kBase));
    c.command_top = stored_real("--top", *line.value(kTop));
    c.command_per_degree = stored_real("--per-degree", *line.value(kPerDegree));
    c.ccw_stop_direction = stored_real("--ccw-stop", *line.value(kCcwStop));
    c.cw_stop_direction = stored_real("--cw-stop", *line.value(kCwStop));
    c.guard_band = stored_real("--guard", *line.value(kGuard));
  }

  const std::string out = line.value(kOutput).value_or(kConstantsFileName);
  const auto bytes = encode_constants_record(c);
  // The file is written before the warnings are printed: a warning doesn't hold it back. An
  // existing file is refused unless the force option is given.
  write_file_atomically(out, as_text(bytes), line.has(kForce), WriteWords::kCant);
  // (The fit has said its own warnings, these among them.)
  if (points.empty())
    for (const auto& w : constants_warnings(c))
      std::fprintf(stderr, "hri-dta: warning: %s\n", w.c_str());
  std::printf("Wrote %s\n", out.c_str());
  return 0;
}

int encode(const Arguments& args) {
  const Options line({}, args);
  if (line.arguments().size() != 1) throw UsageError{"encode needs one number"};
  const std::string& text = line.arguments()[0];
  const Real48Bytes b = parse_real48("encode", text);
  std::string out;
  // Two digits for each byte with a space between, a form that decode takes back.
  for (std::uint8_t byte : b) {
    if (!out.empty()) out += ' ';
    out += hex_digits(byte, 2, true);
  }
  std::printf("%s\n", out.c_str());
  return 0;
}

// Takes the six bytes as separate arguments, as one quoted string or as twelve digits run
// together, and brings them all to six tokens before converting.
int decode(const Arguments& args) {
  const Options line({}, args);
  std::vector<std::string> tokens;
  for (const auto& a : line.arguments()) {
    std::size_t i = 0;
    while (i < a.size()) {
      while (i < a.size() && std::isspace(static_cast<unsigned char>(a[i]))) ++i;
      std::size_t j = i;
      while (j < a.size() && !std::isspace(static_cast<unsigned char>(a[j]))) ++j;
      // Blanks at the end of an argument leave i and j equal, and no empty token may be counted
      // among the six.
      if (j > i) tokens.push_back(a.substr(i, j - i));
      i = j;
    }
  }
  if (tokens.size() == 1 && tokens[0].size() == 12) {  // "7DCDCCCCCC4C"
    // A copy is needed, since the token itself is destroyed by the clear before it is cut into
    // pairs.
    const std::string all = tokens[0];
    tokens.clear();
    for (std::size_t i = 0; i < 12; i += 2) tokens.push_back(all.substr(i, 2));
  }
  const std::string form =
      "decode needs six bytes as hexadecimal pairs, like \"7D CD CC CC CC 4C\"";
  // The count is checked first, which keeps the index within both tokens and b in the loop below.
  if (tokens.size() != 6) throw UsageError{form};
  Real48Bytes b{};
  for (std::size_t i = 0; i < 6; ++i) {
    const std::string& t = tokens[i];
    // Parsing stops at the first character that isn't a hexadecimal digit, so "4G" would give 4;
    // comparing end with the token's end catches that. The length test refuses "7" and "07D".
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), b[i], 16);
    if (t.size() != 2 || error != std::errc() || end != t.data() + t.size())
      throw UsageError{form + "; '" + t + "' is not one"};
  }
  std::printf("%s\n", format_value(decode_real48(b)).c_str());
  return 0;
}

}  // namespace hri::dta
