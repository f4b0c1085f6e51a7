// SPDX-License-Identifier: GPL-2.0-or-later
// Files for tests, benchmarks and fuzz targets: a fresh temporary directory
// that goes away with everything in it, and the two station files
// (ASEMTIED.DTA, ROTAOPAR.DTA) written from records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/records.h"

namespace hri::test {

// A new directory under $TMPDIR (mkdtemp), named <prefix>-XXXXXX; removed
// with all it holds when the object goes.  In a test program $TMPDIR is the
// run's own directory (support/test_main.cpp).  Throws std::runtime_error
// when it cannot be made.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "hri-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The sample station's constants: command base 20, top 200, 0.5 per
// degree, both turning stops at 180, guard band 4.
AzimuthConstants sample_constants();

// A record's bytes as the station file holds them.
std::vector<std::uint8_t> bytes_of(const SetupRecord& r);
std::vector<std::uint8_t> bytes_of(const AzimuthConstants& k);

// Writes the bytes to file (replacing it); throws std::runtime_error when
// the file cannot be written.  Every station file a test makes is written
// here, from a record's bytes or from bytes of the test's own.
void write_file(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);
// The setup record for Lpt<lpt>, every other field 0.
void write_setup_file(const std::filesystem::path& file, std::int16_t lpt);
// The constants record, or only its first `size` bytes.
void write_constants_file(const std::filesystem::path& file, const AzimuthConstants& k,
                          std::size_t size = kConstantsRecordSize);
// Both station files in dir under their usual names.
void write_station_files(const std::filesystem::path& dir, std::int16_t lpt = 1,
                         const AzimuthConstants& k = sample_constants());

// A text file's lines (none when it cannot be read).
std::vector<std::string> lines_of(const std::filesystem::path& file);
// A file's whole text, byte for byte ("" when it cannot be read).
std::string text_of(const std::filesystem::path& file);

}  // namespace hri::test
