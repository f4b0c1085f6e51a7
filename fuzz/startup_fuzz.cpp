// SPDX-License-Identifier: GPL-2.0-or-later
// ROTAKO's start-up on arbitrary station file contents and lengths
// (0..200 bytes each): it ends on one of its screens, after the constants
// screen's key, or with a real-arithmetic fault, never otherwise.
#include <algorithm>
#include <filesystem>

#include "config/startup.h"
#include "fuzz_support.h"
#include "support/files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hri;
  if (size < 2) return 0;
  // Byte 0: length of the setup file's part (0..200), or no file at all
  // above 200; byte 1 the same for the constants file.
  std::size_t setup_len = data[0], consts_len = data[1];
  data += 2;
  size -= 2;
  const auto& dir = fuzz::scratch_dir("hri-startup-fuzz");
  std::filesystem::remove(dir / "ASEMTIED.DTA");
  std::filesystem::remove(dir / "ROTAOPAR.DTA");
  std::size_t used = 0;
  if (setup_len <= 200) {
    std::size_t n = std::min(setup_len, size);
    test::write_file(dir / "ASEMTIED.DTA", {data, n});
    used = n;
  }
  if (consts_len <= 200) {
    std::size_t n = std::min(consts_len, size - used);
    test::write_file(dir / "ROTAOPAR.DTA", {data + used, n});
  }
  test::TestConsole t;
  t.keys.key(' ');
  int code = t.run([&] { (void)configuration_startup(t.con, dir); });
  fuzz::require(code == 0 || code == 200 || code == 205 || code == 207);
  fuzz::require_sane_screen(t.con);
  return 0;
}
