// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/exerciser_dialog.h"

#include "support/files.h"

namespace hri::test {

// Prepares the exerciser's state and a port whose status reads present and ready, then runs the
// dialog on the scripted console. Outside detection mode, each write to the data address adds a
// cycle with the state's values at that moment. Keys must be scripted before run().
DialogFixture::DialogFixture(std::int16_t lpt) {
  s.lpt_number = lpt;
  s.constants = sample_constants();
  io.always(port_set_for(lpt).status, kPresent | kReady);
  io.on_access = [this](const Access& a) {
    if (a.write && a.address == port.port_set().data && !s.detection_mode)
      cycles.push_back({static_cast<double>(s.wanted_direction.value()),
                        static_cast<double>(s.direction_correction.value()), a.value});
  };
}

int DialogFixture::run() {
  return tc.run([&] { exerciser_dialog(s, tc.con, port); });
}

void type_sweep(ScriptedKeyboard& keys, const std::string& start, const std::string& range,
                const std::string& step) {
  keys.type(start + "\r").type(range + "\r").type(step + "\r");
}

}  // namespace hri::test
