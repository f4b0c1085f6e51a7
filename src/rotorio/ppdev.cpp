// SPDX-License-Identifier: GPL-2.0-or-later
#include "rotorio/ppdev.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "base/unique_fd.h"
#include "rotorio/rotor_port.h"

namespace hri {

namespace {

// The descriptors it opens are its own, each held in a UniqueFd until
// close() or the end of the back end.
class RealPpdevSys : public PpdevSys {
 public:
  // Gives the descriptor or -errno, and starts again when a signal interrupts the open. The map
  // entry keeps the descriptor open until close() erases it.
  int open(const std::string& path) override {
    int fd;
    do fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -errno;
    open_.emplace(fd, UniqueFd(fd));
    return fd;
  }
  // A non-negative result is passed through as it is, so callers test for r < 0 and negate it to
  // get the errno.
  int ioctl(int fd, unsigned long request, void* arg) override {
    int r;
    do r = ::ioctl(fd, request, arg);
    while (r < 0 && errno == EINTR);
    return r < 0 ? -errno : r;
  }
  void close(int fd) override { open_.erase(fd); }

 private:
  std::map<int, UniqueFd> open_;
};

// The ioctls of one register and what the failure messages call them; a
// request of 0 where the register takes no such access.
struct RegisterIoctls {
  unsigned long read;
  const char* reading;
  unsigned long write;
  const char* writing;
};

// The control register leaves the switch by break and is served by the final return, so that
// return also covers any value not listed.
RegisterIoctls ioctls_for(PortRegister::Reg reg) {
  switch (reg) {
    case PortRegister::Reg::kData:
      return {PPRDATA, "reading the data register", PPWDATA, "writing the data register"};
    case PortRegister::Reg::kStatus:  // the status register takes no writes
      return {PPRSTATUS, "reading the status register", 0, nullptr};
    case PortRegister::Reg::kControl:
      break;
  }
  return {PPRCONTROL, "reading the control register", PPWCONTROL, "writing the control register"};
}

constexpr const char* kOrSim = "or choose HRI_PORT=sim";

// Takes a positive errno, so callers negate what open() gave them. The cases differ only in the
// advice that follows the system's own error text.
std::string open_failure(const std::string& path, int err) {
  std::string m = "ppdev: cannot open " + path + ": " + std::strerror(err) + "; ";
  switch (err) {
    case ENOENT:
      return m +
             "the ppdev driver is not loaded or there is no such port: load the drivers "
             "(sudo modprobe parport_pc ppdev), set HRI_PPDEV_LPT1/HRI_PPDEV_LPT2 to the "
             "right device, " +
             kOrSim;
    case EACCES:
    case EPERM:
      return m + "join group lp (sudo usermod -aG lp $USER, then log in again), run with sudo, " +
             kOrSim;
    case ENXIO:
    case ENODEV:
      return m +
             "no parallel port is behind it: load the port driver (sudo modprobe parport_pc), " +
             kOrSim;
    default:
      return m + "check the device, " + kOrSim;
  }
}

// step is the name of the ioctl that failed, which tells a refused PPEXCL from a refused PPCLAIM
// in the message.
std::string claim_failure(const std::string& path, const char* step, int err) {
  std::string m = "ppdev: cannot claim " + path + " (" + step + "): " + std::strerror(err) + "; ";
  if (err == ENXIO || err == EBUSY || err == EINVAL)
    return m +
           "another driver holds the port, usually the printer module lp: unload it "
           "(sudo modprobe -r lp) and end other programs that use the port, " +
           kOrSim;
  return m + "check the device and its driver, " + kOrSim;
}

}  // namespace

std::unique_ptr<PpdevSys> real_ppdev_sys() { return std::make_unique<RealPpdevSys>(); }

// Only stores the paths: no device is opened, so a missing one shows up at the first access and
// not here.
PpdevPortIo::PpdevPortIo(std::string lpt1_device, std::string lpt2_device,
                         std::unique_ptr<PpdevSys> sys)
    : sys_(std::move(sys)) {
  lpt1_.path = std::move(lpt1_device);
  lpt2_.path = std::move(lpt2_device);
}

PpdevPortIo::~PpdevPortIo() {
  for (Device* d : {&lpt1_, &lpt2_}) {
    // Release comes before close, as it needs the open descriptor. The two tests are separate
    // because a device whose claim failed is open but not claimed; it is closed without a release.
    if (d->claimed) sys_->ioctl(d->fd, PPRELEASE, nullptr);
    if (d->fd >= 0) sys_->close(d->fd);
    d->claimed = false;
    d->fd = -1;
  }
}

// Sets failed_ before throwing, so decode() refuses every later access on both ports, not just on
// the one that failed.
void PpdevPortIo::fail(const std::string& message) {
  failed_ = true;
  throw PortFailure(message);
}

// Opens and claims a port the first time one of its registers is used. A program that touches only
// LPT1 addresses therefore never needs the LPT2 device to exist.
PpdevPortIo::Device& PpdevPortIo::device_for(const PortRegister& at) {
  Device& d = at.set == PortRegister::Set::kLpt1 ? lpt1_ : lpt2_;
  if (d.fd < 0 || !d.claimed) open_device(d);
  return d;
}

PortRegister PpdevPortIo::decode(std::uint16_t address) {
  if (failed_) throw PortFailure("ppdev: the port failed earlier; no further port access");
  const auto at = decode_port_address(address);
  // fail() throws, so the dereference below is reached only with a decoded register.
  if (!at) fail("ppdev: no parallel port register at " + port_address_text(address));
  return *at;
}

void PpdevPortIo::open_device(Device& d) {
  if (d.fd < 0) {
    const int fd = sys_->open(d.path);
    if (fd < 0) fail(open_failure(d.path, -fd));
    // Stored before the claim steps, so that the destructor still closes the descriptor when one
    // of them throws.
    d.fd = fd;
  }
  // Exclusive use: nothing else may drive the card-select and strobe lines
  // between our reads and writes of the control register.
  if (int r = sys_->ioctl(d.fd, PPEXCL, nullptr); r < 0) fail(claim_failure(d.path, "PPEXCL", -r));
  // PPEXCL has to come first: it only marks the descriptor, and the driver applies exclusive use
  // when the port is claimed.
  if (int r = sys_->ioctl(d.fd, PPCLAIM, nullptr); r < 0)
    fail(claim_failure(d.path, "PPCLAIM", -r));
  // Set only after both ioctls succeed; device_for() and the destructor's release rely on it.
  d.claimed = true;
}

// value points to the byte in both directions: the driver fills it on a read and takes it from
// there on a write. An error goes through fail(), so a single failed transfer ends port work on
// this back end.
void PpdevPortIo::register_ioctl(Device& d, unsigned long request, std::uint8_t* value,
                                 const char* what, std::uint16_t address) {
  if (int r = sys_->ioctl(d.fd, request, value); r < 0)
    fail("ppdev: " + std::string(what) + " " + port_address_text(address) + " on " + d.path +
         " failed: " + std::strerror(-r) +
         "; the port device failed or was removed: check the adapter and its driver, " + kOrSim);
}

// The address is decoded before a device is chosen, so a bad address or an earlier failure never
// opens anything.
std::uint8_t PpdevPortIo::in(std::uint16_t address) {
  const PortRegister at = decode(address);
  Device& d = device_for(at);
  const RegisterIoctls ioctls = ioctls_for(at.reg);
  unsigned char v = 0;
  register_ioctl(d, ioctls.read, &v, ioctls.reading, address);
  return v;
}

void PpdevPortIo::out(std::uint16_t address, std::uint8_t value) {
  const PortRegister at = decode(address);
  // This comes before the test for a writable register, so even a write to the status register,
  // which is then discarded, opens and claims the port and can throw if that fails.
  Device& d = device_for(at);
  const RegisterIoctls ioctls = ioctls_for(at.reg);
  if (ioctls.write == 0) return;  // lost, as on the hardware
  unsigned char v = value;
  register_ioctl(d, ioctls.write, &v, ioctls.writing, address);
}

}  // namespace hri
