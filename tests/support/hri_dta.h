// SPDX-License-Identifier: GPL-2.0-or-later
// hri-dta, the built program, run in a temporary directory: the runner, the
// fixture and the sample constants its tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"

namespace hri::test {

struct DtaResult {
  int code = -1;
  std::string out, err;
};

// Runs bin/hri-dta with args in dir; file_size_limit > 0 caps the size of
// any file it writes (a write beyond fails as on a full disk); as_nobody
// runs it as user nobody (the test must run as root; code 126 if not).
DtaResult hri_dta(const std::filesystem::path& dir, const std::vector<std::string>& args,
                  long file_size_limit = 0, bool as_nobody = false);

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& p);
// The names in dir, sorted.
std::vector<std::string> names_in(const std::filesystem::path& dir);

// hri-dta's arguments for the sample station's constants.
extern const std::vector<std::string> kSampleConstants;

// Arguments joined: a's, then b's.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b);

// A fresh directory to run hri-dta in.
class HriDtaTest : public ::testing::Test {
 protected:
  DtaResult run(const std::vector<std::string>& args, long limit = 0) {
    return hri_dta(dir, args, limit);
  }
  void put(const std::string& name, const std::string& content);

  const TempDir tmp{"hri-dta"};
  const std::filesystem::path dir = tmp.path();
};

}  // namespace hri::test
