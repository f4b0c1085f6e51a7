// SPDX-License-Identifier: GPL-2.0-or-later
// ROTAKO's start-up on station files made by the tests: the records written
// from a few numbers, a fixture with a fresh directory and a fixed time
// zone, and the three screens the start-up can end on, checked whole.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "config/startup.h"
#include "support/fakes.h"
#include "support/files.h"

namespace hri::test {

using Bytes = std::vector<std::uint8_t>;

// A setup record for Lpt<lpt> with the given second real, its other fields
// fixed non-zero values.
Bytes setup_bytes(std::int16_t lpt, long double real_2 = 0);

// The constants the constants record is written from (the sample station's
// unless changed).
struct Constants {
  long double base = 20, top = 200, per_degree = 0.5, ccw = 180, cw = 180, guard = 4;
};
Bytes constants_bytes(const Constants& k);

// A fresh directory for the station files of one test.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The file, written with its time 1.1.2000 0.00 local time and the mode.
  void put(const std::string& name, const Bytes& bytes, mode_t mode = 0644);
  // Modification time, given in UTC.
  void set_time(const std::string& name, int year, int month, int day, int hour, int minute,
                int second = 0);
  void put_both(const Constants& k = {});

  // The start-up with one key for the constants screen.
  int run(StationConfig* out = nullptr);

  const Screen& screen() const { return t.screen(); }
  bool row_blank(int row) const { return t.row(row) == std::string(80, ' '); }

  const TempDir tmp{"hri-config"};
  const std::filesystem::path dir = tmp.path();
  TestConsole t;
};

// Every row of the screen as text equals the given rows (others blank).
void expect_rows(const TestConsole& t, const std::map<int, std::string>& rows);

void expect_setup_missing_screen(const TestConsole& t);
void expect_constants_missing_screen(const TestConsole& t);

// The numbers as the constants screen shows them.
struct ShownNumbers {
  std::string date = "1.1.2000  0.0";  // row 8 after "Päivitetty  "
  std::string ccw_int = " 180";        // row 11
  std::string cw = " 180";             // row 12
  std::string guard = " 8.0";          // row 14
  std::string per_degree = "0.5000";   // row 17
  std::string base = " 20";
  std::string ccw = "180";  // row 19
};
void expect_constants_screen(const TestConsole& t, const ShownNumbers& n);

}  // namespace hri::test
