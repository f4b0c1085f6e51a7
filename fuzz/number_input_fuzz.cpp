// SPDX-License-Identifier: GPL-2.0-or-later
// Any typed line at the number prompts: the console reads integers, reals
// and drops rest-of-lines in an order the first byte chooses, and must end
// only by a number, a run-time error (106, 205) or the closed keyboard.
#include <cmath>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hri;
  if (size == 0) return 0;
  std::uint8_t plan = data[0];
  test::TestConsole t;
  fuzz::type_bytes(t.keys, data + 1, size - 1);
  Console& con = t.con;
  int code = t.run([&] {
    for (int i = 0; i < 8; ++i) {
      switch ((plan >> (i % 4 * 2)) & 3) {
        case 0:
          (void)con.read_longint();
          break;
        case 1: {
          Real r = con.read_real();
          fuzz::require(std::isfinite(static_cast<double>(r.value())));
          fuzz::require(abs(r) <= Real(kRealMax));
          break;
        }
        case 2:
          con.read_rest_of_line();
          break;
        case 3:
          (void)con.read_key();
          break;
      }
    }
  });
  fuzz::require(code == 0 || code == 106 || code == 205 || code == 255);
  fuzz::require_sane_screen(con);
  return 0;
}
