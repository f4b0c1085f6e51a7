// SPDX-License-Identifier: GPL-2.0-or-later
#include "rotorio/backends.h"

#include "rotorio/ioport.h"
#include "rotorio/ppdev.h"
#include "rotorio/sim.h"

namespace hri {

// Builds the chosen back end and settles root rights: ioport drops them itself after taking port
// access, while the other two lose set-ID rights here before construction.
std::unique_ptr<PortIo> open_backend(const PortSettings& settings, Clock& clock) {
  auto privileges = real_privilege_sys();
  switch (settings.backend) {
    case PortSettings::Backend::kIoport:
      return std::make_unique<IoportPortIo>(real_ioport_sys(), *privileges);
    case PortSettings::Backend::kPpdev:
      // Rights from a set-user-ID bit are for ioport alone.
      drop_privileges(*privileges, false);
      return std::make_unique<PpdevPortIo>(settings.ppdev_lpt1, settings.ppdev_lpt2,
                                           real_ppdev_sys());
    case PortSettings::Backend::kSim:
      break;
  }
  // With false the sudo variables are ignored, so a run under sudo stays root.
  drop_privileges(*privileges, false);
  return std::make_unique<SimPortIo>(settings.sim, clock);
}

}  // namespace hri
