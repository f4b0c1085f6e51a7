// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/files.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace hri::test {

namespace fs = std::filesystem;

// Makes temporary directories and writes the setup and constants files that tests need, with
// readers to get text back. Records go through their encoder to bytes, then through write_file,
// which throws on failure. The readers don't throw for a file that can't be opened but return an
// empty result.
TempDir::TempDir(std::string_view prefix) {
  std::string tmpl = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (::mkdtemp(tmpl.data()) == nullptr)
    throw std::runtime_error("cannot make a temporary directory " + tmpl);
  // mkdtemp has replaced the X's in place, so tmpl now holds the real name.
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form reports a failed removal without throwing, as an exception leaving a
  // destructor would end the program.
  fs::remove_all(path_, ec);
}

AzimuthConstants sample_constants() {
  AzimuthConstants k;
  k.command_base = 20;
  k.command_top = 200;
  k.command_per_degree = 0.5;
  k.ccw_stop_direction = 180;
  k.cw_stop_direction = 180;
  k.guard_band = 4;
  return k;
}

std::vector<std::uint8_t> bytes_of(const SetupRecord& r) {
  const auto a = encode_setup_record(r);
  return {a.begin(), a.end()};
}

std::vector<std::uint8_t> bytes_of(const AzimuthConstants& k) {
  const auto a = encode_constants_record(k);
  return {a.begin(), a.end()};
}

void write_file(const fs::path& file, std::span<const std::uint8_t> bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only then still shows in the test below.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void write_setup_file(const fs::path& file, std::int16_t lpt) {
  SetupRecord setup;
  setup.lpt_number = lpt;
  write_file(file, bytes_of(setup));
}

void write_constants_file(const fs::path& file, const AzimuthConstants& k, std::size_t size) {
  // A size below the record's length writes a cut-off file; it must not exceed that length.
  write_file(file, std::span<const std::uint8_t>(bytes_of(k)).first(size));
}

void write_station_files(const fs::path& dir, std::int16_t lpt, const AzimuthConstants& k) {
  write_setup_file(dir / "ASEMTIED.DTA", lpt);
  write_constants_file(dir / "ROTAOPAR.DTA", k);
}

std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string text_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace hri::test
