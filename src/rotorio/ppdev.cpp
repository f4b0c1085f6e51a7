#include "rotorio/ppdev.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace hri {

namespace {

class RealPpdevSys : public PpdevSys {
 public:
  int open(const std::string& path) override {
    int fd;
    do fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    return fd < 0 ? -errno : fd;
  }
  int ioctl(int fd, unsigned long request, void* arg) override {
    int r;
    do r = ::ioctl(fd, request, arg);
    while (r < 0 && errno == EINTR);
    return r < 0 ? -errno : r;
  }
  void close(int fd) override { ::close(fd); }
};

std::string hex_address(std::uint16_t address) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%03x", static_cast<unsigned>(address));
  return buf;
}

constexpr const char* kOrSim = "or choose HRI_PORT=sim";

std::string open_failure(const std::string& path, int err) {
  std::string m = "ppdev: cannot open " + path + ": " + std::strerror(err) + "; ";
  switch (err) {
    case ENOENT:
      return m + "the ppdev driver is not loaded or there is no such port: load the drivers "
                 "(sudo modprobe parport_pc ppdev), set HRI_PPDEV_LPT1/HRI_PPDEV_LPT2 to the "
                 "right device, " + kOrSim;
    case EACCES:
    case EPERM:
      return m + "join group lp (sudo usermod -aG lp $USER, then log in again), run with sudo, " +
             kOrSim;
    case ENXIO:
    case ENODEV:
      return m + "no parallel port is behind it: load the port driver (sudo modprobe parport_pc), " +
             kOrSim;
    default:
      return m + "check the device, " + kOrSim;
  }
}

std::string claim_failure(const std::string& path, const char* step, int err) {
  std::string m = "ppdev: cannot claim " + path + " (" + step + "): " + std::strerror(err) + "; ";
  if (err == ENXIO || err == EBUSY || err == EINVAL)
    return m + "another driver holds the port, usually the printer module lp: unload it "
               "(sudo modprobe -r lp) and end other programs that use the port, " + kOrSim;
  return m + kOrSim;
}

}  // namespace

std::unique_ptr<PpdevSys> real_ppdev_sys() { return std::make_unique<RealPpdevSys>(); }

PpdevPortIo::PpdevPortIo(std::string lpt1_device, std::string lpt2_device,
                         std::unique_ptr<PpdevSys> sys)
    : sys_(std::move(sys)) {
  lpt1_.path = std::move(lpt1_device);
  lpt2_.path = std::move(lpt2_device);
}

PpdevPortIo::~PpdevPortIo() {
  for (Device* d : {&lpt1_, &lpt2_}) {
    if (d->claimed) sys_->ioctl(d->fd, PPRELEASE, nullptr);
    if (d->fd >= 0) sys_->close(d->fd);
    d->claimed = false;
    d->fd = -1;
  }
}

void PpdevPortIo::fail(const std::string& message) {
  failed_ = true;
  throw PortFailure(message);
}

PpdevPortIo::Device& PpdevPortIo::device_for(std::uint16_t address) {
  if (failed_) throw PortFailure("ppdev: the port failed earlier; no further port access");
  Device* d = nullptr;
  if (address >= 0x378 && address <= 0x37A)
    d = &lpt1_;
  else if (address >= 0x278 && address <= 0x27A)
    d = &lpt2_;
  else
    fail("ppdev: no parallel port register at " + hex_address(address));
  if (d->fd < 0 || !d->claimed) open_device(*d);
  return *d;
}

void PpdevPortIo::open_device(Device& d) {
  if (d.fd < 0) {
    const int fd = sys_->open(d.path);
    if (fd < 0) fail(open_failure(d.path, -fd));
    d.fd = fd;
  }
  // Exclusive use: nothing else may drive the card-select and strobe lines
  // between our reads and writes of the control register.
  if (int r = sys_->ioctl(d.fd, PPEXCL, nullptr); r < 0) fail(claim_failure(d.path, "PPEXCL", -r));
  if (int r = sys_->ioctl(d.fd, PPCLAIM, nullptr); r < 0)
    fail(claim_failure(d.path, "PPCLAIM", -r));
  d.claimed = true;
}

void PpdevPortIo::register_ioctl(Device& d, unsigned long request, std::uint8_t* value,
                                 const char* what, std::uint16_t address) {
  if (int r = sys_->ioctl(d.fd, request, value); r < 0)
    fail("ppdev: " + std::string(what) + " " + hex_address(address) + " on " + d.path +
         " failed: " + std::strerror(-r) +
         "; the port device failed or was removed: check the adapter and its driver, " + kOrSim);
}

std::uint8_t PpdevPortIo::in(std::uint16_t address) {
  Device& d = device_for(address);
  unsigned char v = 0;
  switch (address & 3) {
    case 0:
      register_ioctl(d, PPRDATA, &v, "reading the data register", address);
      break;
    case 1:
      register_ioctl(d, PPRSTATUS, &v, "reading the status register", address);
      break;
    default:
      register_ioctl(d, PPRCONTROL, &v, "reading the control register", address);
      break;
  }
  return v;
}

void PpdevPortIo::out(std::uint16_t address, std::uint8_t value) {
  Device& d = device_for(address);
  unsigned char v = value;
  switch (address & 3) {
    case 0:
      register_ioctl(d, PPWDATA, &v, "writing the data register", address);
      break;
    case 1:
      break;  // the status register takes no writes
    default:
      register_ioctl(d, PPWCONTROL, &v, "writing the control register", address);
      break;
  }
}

}  // namespace hri
