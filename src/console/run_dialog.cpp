// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/run_dialog.h"

#include <cstdio>

#include "console/console.h"

namespace hri {

namespace {

// "Runtime error N at XXXX:XXXX." and a line end at the cursor.
void write_error_report(Screen& screen, const RunError& error) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Runtime error %d at %04X:%04X.", error.code,
                static_cast<unsigned>(error.where >> 16),
                static_cast<unsigned>(error.where & 0xFFFF));
  screen.put_text(buf);
  screen.put(U'\r');
  screen.put(U'\n');
}

}  // namespace

int run_dialog(Console& console, const std::function<void()>& dialog) {
  try {
    dialog();
    console.flush();
    return 0;
  } catch (const RunError& error) {
    write_error_report(console.screen(), error);
    console.flush();
    return error.code;
  } catch (const ProgramExit& exit) {
    console.flush();
    return exit.code;
  } catch (...) {
    console.flush();
    throw;
  }
}

}  // namespace hri
