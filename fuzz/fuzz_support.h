// SPDX-License-Identifier: GPL-2.0-or-later
// What the fuzz targets add to the tests' doubles (support/doubles.h): the
// fuzzer's bytes typed on the scripted keyboard, a scratch directory of the
// run's own, and the checks that crash the target when they fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "console/console.h"
#include "support/doubles.h"
#include "support/files.h"

namespace hri::fuzz {

// Bytes become keys: 0xE0 followed by a byte is a cursor/function key with
// that scan code; 0x03 is Ctrl-Break; every other byte an ordinary key.
// When the bytes run out the keyboard is closed.
inline void type_bytes(test::ScriptedKeyboard& keys, const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* end = data + size;
  while (data != end) {
    const std::uint8_t b = *data++;
    if (b == 0xE0 && data != end)
      keys.scan(*data++);
    else if (b == 0x03)
      keys.ctrl_break();
    else
      keys.key(b);
  }
}

// Aborts (a crash for the fuzzer) when the condition does not hold.
inline void require(bool ok) {
  if (!ok) std::abort();
}

inline void require_sane_screen(const Console& con) {
  const Screen& s = con.screen();
  require(s.cursor_col() >= 1 && s.cursor_col() <= kColumns);
  require(s.cursor_row() >= 1 && s.cursor_row() <= kRows);
}

// A directory of this run's own (support/files.h's TempDir, <prefix>-XXXXXX
// under $TMPDIR), made on the first call and removed with all it holds when
// the program ends.
inline const std::filesystem::path& scratch_dir(const char* prefix) {
  static const test::TempDir dir(prefix);
  return dir.path();
}

}  // namespace hri::fuzz
