// SPDX-License-Identifier: GPL-2.0-or-later
// The ioport back end (ioperm, inb/outb on x86) and the dropping of root
// rights that it needs.  The system calls go through IoportSys and
// PrivilegeSys so that the order of the calls and the failures can be tested
// without a parallel port or root rights.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>

#include "rotorio/port_io.h"

namespace hri {

class IoportSys {
 public:
  virtual ~IoportSys() = default;
  // 0, or -errno (-ENOSYS where there are no I/O ports: not x86).
  virtual int ioperm(unsigned long from, unsigned long count, int on) = 0;
  virtual std::uint8_t inb(std::uint16_t address) = 0;
  virtual void outb(std::uint16_t address, std::uint8_t value) = 0;
};

class PrivilegeSys {
 public:
  virtual ~PrivilegeSys() = default;
  virtual uid_t getuid() = 0;
  virtual uid_t geteuid() = 0;
  virtual gid_t getgid() = 0;
  virtual gid_t getegid() = 0;
  virtual const char* getenv(const char* name) = 0;
  // Each gives 0, or -errno.
  virtual int initgroups(const char* user, gid_t gid) = 0;
  virtual int setgroups(std::size_t count, const gid_t* groups) = 0;
  virtual int setresgid(gid_t r, gid_t e, gid_t s) = 0;
  virtual int setresuid(uid_t r, uid_t e, uid_t s) = 0;
  virtual int setuid(uid_t uid) = 0;
  virtual int setgid(gid_t gid) = 0;
};

std::unique_ptr<IoportSys> real_ioport_sys();
std::unique_ptr<PrivilegeSys> real_privilege_sys();

// Drops root rights for good: to the invoking user when started through
// sudo (SUDO_UID/SUDO_GID, only trusted when the real user is root) if
// from_sudo is set, and always to the real user and group when running
// set-user-ID or set-group-ID.  Supplementary groups go first, then the
// group, then the user; afterwards regaining root must fail.  Throws
// PortFailure when any step fails.
void drop_privileges(PrivilegeSys& sys, bool from_sudo);

class IoportPortIo : public PortIo {
 public:
  // Takes ioperm for 0x378-0x37A and 0x278-0x27A, then drops root rights
  // (drop_privileges with from_sudo).  Throws PortFailure when ioperm is
  // refused or not possible here.
  IoportPortIo(std::unique_ptr<IoportSys> io, PrivilegeSys& privileges);

  // Only the six register addresses; any other is refused.
  std::uint8_t in(std::uint16_t address) override;
  void out(std::uint16_t address, std::uint8_t value) override;

 private:
  void check(std::uint16_t address);
  std::unique_ptr<IoportSys> io_;
  bool failed_ = false;
};

}  // namespace hri
