// SPDX-License-Identifier: GPL-2.0-or-later
// The port layer's failures end the program the one way every failure does:
// as a Failure with its message and exit code 2.
#include <gtest/gtest.h>

#include "base/failure.h"
#include "rotorio/port_io.h"
#include "rotorio/settings.h"

namespace hri {
namespace {

template <typename Thrown>
void expect_failure(const Thrown& thrown, const std::string& message, int exit_code) {
  try {
    throw thrown;
  } catch (const Failure& f) {
    EXPECT_EQ(std::string(f.what()), message);
    EXPECT_EQ(f.exit_code(), exit_code);
    return;
  }
  ADD_FAILURE() << "not caught as a Failure: " << message;
}

TEST(FailureTest, CarriesTheMessageAndTheExitCode) {
  expect_failure(Failure("no terminal"), "no terminal", 2);
  expect_failure(Failure("refused", 1), "refused", 1);
  expect_failure(PortFailure("ppdev: cannot open /dev/parport0"),
                 "ppdev: cannot open /dev/parport0", 2);
  expect_failure(SettingsError("HRI_PORT: bad"), "HRI_PORT: bad", 2);
}

TEST(FailureTest, ABadSettingIsAFailureWithExitCode2) {
  try {
    parse_port_settings([](const char* name) -> const char* {
      return std::string(name) == "HRI_PORT" ? "lpt" : nullptr;
    });
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_NE(std::string(f.what()).find("HRI_PORT"), std::string::npos) << f.what();
    EXPECT_EQ(f.exit_code(), 2);
  }
}

}  // namespace
}  // namespace hri
