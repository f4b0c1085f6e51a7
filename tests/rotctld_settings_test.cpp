// SPDX-License-Identifier: GPL-2.0-or-later
// What hri-rotctld reads before it serves, without sockets: its command
// line, and the station files (both records decoded, a missing or short
// file named with the program that writes it).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "config/records.h"
#include "rotctld/options.h"
#include "rotctld/stations.h"
#include "support/files.h"
#include "support/rotctld_station.h"

namespace hri::rotctld {
namespace {

using test::worked_example_constants;

// ------------------------------------------------------------ options

TEST(RotctldOptions, ListenAddressPortAndDirectory) {
  const DaemonOptions d = parse_options({});
  EXPECT_EQ(d.address, "127.0.0.1");
  EXPECT_EQ(d.port, 4533);
  EXPECT_EQ(d.dir, ".");

  DaemonOptions o = parse_options({"-T", "0.0.0.0", "-t", "4000", "--dir", "/srv/station"});
  EXPECT_EQ(o.address, "0.0.0.0");
  EXPECT_EQ(o.port, 4000);
  EXPECT_EQ(o.dir, "/srv/station");

  // A short option's value may be joined to its letter, so in -T::1 the address starts right after
  // the T and keeps both its colons. Port 0 is accepted as a value; it and the 65535 below are the
  // two ends of the range.
  o = parse_options({"-T::1", "-t0", "--dir=st"});
  EXPECT_EQ(o.address, "::1");
  EXPECT_EQ(o.port, 0);
  EXPECT_EQ(o.dir, "st");

  o = parse_options({"--listen-addr=localhost", "--port=65535"});
  EXPECT_EQ(o.address, "localhost");
  EXPECT_EQ(o.port, 65535);
  // Help and version come back as flags in the result, not as an exception, so the caller has to
  // look at them before it acts on the rest.
  EXPECT_TRUE(parse_options({"--help"}).help);
  EXPECT_TRUE(parse_options({"-V"}).version);
}

TEST(RotctldOptions, BadOptionsAreUsageErrors) {
  // Port 65536 is one past the largest 16-bit number. The row with --listen shows that a shortened
  // long option is not completed to --listen-addr, and --help=1 that a flag takes no value.
  const std::vector<std::vector<std::string>> bad = {
      {"-t", "65536"},  {"-t"},       {"-t", "abc"}, {"-t", "-1"}, {"--port="},
      {"-x"},           {"-m", "2"},  {"--dir"},     {"-T", ""},   {"extra"},
      {"--listen=::1"}, {"--help=1"}, {"-1"},        {"--"},
  };
  for (const auto& args : bad) {
    // The guard keeps args[0] from being read on an empty row, which would be undefined.
    EXPECT_THROW(parse_options(args), UsageError) << (args.empty() ? "" : args[0]);
  }
}

// ------------------------------------------------------------ station files

class RotctldStationFiles : public ::testing::Test {
 protected:
  void write_setup(const std::string& name, std::int16_t lpt) {
    test::write_setup_file(dir_ / name, lpt);
  }
  // An n below the default leaves a file cut short, as the 37-byte case needs.
  void write_constants(const std::string& name, std::size_t n = kConstantsRecordSize) {
    test::write_constants_file(dir_ / name, worked_example_constants(), n);
  }

  // tmp_ has to stay declared before dir_: members are initialised in order of declaration, and
  // dir_ takes its path from tmp_.
  const test::TempDir tmp_{"rotctld_files"};
  const std::filesystem::path dir_ = tmp_.path();
};

TEST_F(RotctldStationFiles, BothRecordsDecoded) {
  write_setup("ASEMTIED.DTA", 2);
  write_constants("rotaopar.dta");  // copied from DOS: lower case
  std::string error;
  const auto files = load_station_files(dir_, error);
  ASSERT_TRUE(files.has_value()) << error;
  EXPECT_EQ(files->setup.lpt_number, 2);
  EXPECT_EQ(files->constants.command_top, Real(200));
  EXPECT_EQ(files->constants.cw_stop_direction, Real(170));
}

TEST_F(RotctldStationFiles, MissingOrShortFileNamedWithItsWriter) {
  std::string error;
  // The files are added one at a time, so each call fails for a new reason. With both missing it
  // is the setup file that gets named.
  EXPECT_FALSE(load_station_files(dir_, error));
  EXPECT_NE(error.find("ASEMTIED.DTA not found"), std::string::npos) << error;
  EXPECT_NE(error.find("ASEMTIED.COM"), std::string::npos) << error;

  write_setup("ASEMTIED.DTA", 1);
  EXPECT_FALSE(load_station_files(dir_, error));
  EXPECT_NE(error.find("ROTAOPAR.DTA not found"), std::string::npos) << error;
  EXPECT_NE(error.find("ROTOPAR.COM"), std::string::npos) << error;

  // One byte short of the record: the message must give the size found as well as the size wanted.
  write_constants("ROTAOPAR.DTA", 37);
  EXPECT_FALSE(load_station_files(dir_, error));
  EXPECT_NE(error.find("37 bytes"), std::string::npos) << error;
  EXPECT_NE(error.find("38-byte record"), std::string::npos) << error;
}

}  // namespace
}  // namespace hri::rotctld
