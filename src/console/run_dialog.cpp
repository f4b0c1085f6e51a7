// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/run_dialog.h"

#include <string>

#include "base/hex.h"
#include "console/console.h"

namespace hri {

namespace {

// "Runtime error N at XXXX:XXXX." and a line end at the cursor.
void write_error_report(Screen& screen, const RunError& error) {
  // The high 16 bits of where stand before the colon, the low 16 after it.
  screen.put_text("Runtime error " + std::to_string(error.code) + " at " +
                  hex_digits(error.where >> 16, 4, true) + ":" +
                  hex_digits(error.where & 0xFFFF, 4, true) + ".");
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
    // Written straight into the screen model: a console write would first check for an interrupt
    // and could throw ProgramExit out of this handler, losing the error number.
    write_error_report(console.screen(), error);
    console.flush();
    return error.code;
  } catch (const ProgramExit& exit) {
    console.flush();
    return exit.code;
  } catch (...) {
    // Other exceptions get no exit code here; the screen is shown and they go on to the caller.
    console.flush();
    throw;
  }
}

}  // namespace hri
