// SPDX-License-Identifier: GPL-2.0-or-later
// The ppdev back end: the parallel port through /dev/parportN, for users in
// group lp.  The device of a port set is opened at the first access to one of
// its addresses, taken exclusively and claimed; it is released and closed when
// the back end goes.  The system calls go through PpdevSys, so that the
// mapping of addresses to ioctls and the failures can be tested without a
// parallel port.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "rotorio/port_io.h"
#include "rotorio/rotor_port.h"

namespace hri {

class PpdevSys {
 public:
  virtual ~PpdevSys() = default;
  // Each gives what the system call gives, or -errno when it fails.  A
  // descriptor open() gives stays owned by the PpdevSys: close() ends it,
  // and the real one closes what is left when it goes.
  virtual int open(const std::string& path) = 0;  // read-write
  virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
  virtual void close(int fd) = 0;
};

std::unique_ptr<PpdevSys> real_ppdev_sys();

class PpdevPortIo : public PortIo {
 public:
  PpdevPortIo(std::string lpt1_device, std::string lpt2_device, std::unique_ptr<PpdevSys> sys);
  ~PpdevPortIo() override;  // PPRELEASE and close for every device opened
  PpdevPortIo(const PpdevPortIo&) = delete;
  PpdevPortIo& operator=(const PpdevPortIo&) = delete;

  // Data register: PPRDATA / PPWDATA.  Status register: PPRSTATUS (a write
  // there is lost, as on the hardware).  Control register: PPRCONTROL (the
  // driver's copy of bits 0..3 last written) / PPWCONTROL (bits 0..3 only).
  std::uint8_t in(std::uint16_t address) override;
  void out(std::uint16_t address, std::uint8_t value) override;

 private:
  struct Device {
    std::string path;
    int fd = -1;
    bool claimed = false;
  };
  // The register at address; a PortFailure for any other address, or once
  // the port has failed.
  PortRegister decode(std::uint16_t address);
  // The device of the register's port set, opened and claimed.
  Device& device_for(const PortRegister& at);
  void open_device(Device& device);
  void register_ioctl(Device& device, unsigned long request, std::uint8_t* value, const char* what,
                      std::uint16_t address);
  [[noreturn]] void fail(const std::string& message);

  std::unique_ptr<PpdevSys> sys_;
  Device lpt1_;
  Device lpt2_;
  bool failed_ = false;
};

}  // namespace hri
