// SPDX-License-Identifier: GPL-2.0-or-later
#include "rotorio/ioport.h"

#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "rotorio/rotor_port.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
// Left undefined elsewhere, so RealIoportSys then compiles to stubs and needs no sys/io.h.
#define HRI_HAVE_IOPORTS 1
#endif

namespace hri {

namespace {

// Reaches the parallel port registers by raw x86 port I/O and gives up root rights once access is
// granted. IoportPortIo works through an IoportSys, and its constructor must get ioperm for both
// register sets before it calls drop_privileges. From then on an access passes check() before it
// reaches inb or outb, and a refused address sets failed_, which blocks later accesses too.
// drop_privileges also stands alone, for back ends that need no root.
class RealIoportSys : public IoportSys {
 public:
  int ioperm(unsigned long from, unsigned long count, int on) override {
#ifdef HRI_HAVE_IOPORTS
    return ::ioperm(from, count, on) == 0 ? 0 : -errno;
#else
    (void)from, (void)count, (void)on;
    // The IoportPortIo constructor turns this into its "not possible on this system" failure, so
    // the stubs below are not reached through it.
    return -ENOSYS;
#endif
  }
  std::uint8_t inb(std::uint16_t address) override {
#ifdef HRI_HAVE_IOPORTS
    return ::inb(address);
#else
    (void)address;
    return 0xFF;
#endif
  }
  void outb(std::uint16_t address, std::uint8_t value) override {
#ifdef HRI_HAVE_IOPORTS
    ::outb(value, address);
#else
    (void)address, (void)value;
#endif
  }
};

// Wrap the system call directly in this: errno is read here, and another call in between could
// overwrite it.
int result(int r) { return r == 0 ? 0 : -errno; }

class RealPrivilegeSys : public PrivilegeSys {
 public:
  uid_t getuid() override { return ::getuid(); }
  uid_t geteuid() override { return ::geteuid(); }
  gid_t getgid() override { return ::getgid(); }
  gid_t getegid() override { return ::getegid(); }
  const char* getenv(const char* name) override { return std::getenv(name); }
  int initgroups(const char* user, gid_t gid) override { return result(::initgroups(user, gid)); }
  int setgroups(std::size_t count, const gid_t* groups) override {
    return result(::setgroups(count, groups));
  }
  int setresgid(gid_t r, gid_t e, gid_t s) override { return result(::setresgid(r, e, s)); }
  int setresuid(uid_t r, uid_t e, uid_t s) override { return result(::setresuid(r, e, s)); }
  int setuid(uid_t uid) override { return result(::setuid(uid)); }
  int setgid(gid_t gid) override { return result(::setgid(gid)); }
};

// A whole decimal id, nothing else.
bool parse_id(const char* text, unsigned long& out) {
  if (text == nullptr || *text == '\0') return false;
  const std::string_view s = text;
  // from_chars takes no leading space or sign for an unsigned value and reports overflow in ec.
  // The end test rejects trailing text: "1000x" stops at the x, so it fails though 1000 was
  // parsed.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

[[noreturn]] void drop_failed(const std::string& step, int err) {
  throw PortFailure("cannot give up root rights (" + step + ": " + std::strerror(err) +
                    "); not going on with them. Run the program as your own user with "
                    "HRI_PORT=ppdev, or HRI_PORT=sim");
}

// "0x378-0x37a": the registers of the port set at base.
std::string range(std::uint16_t base) {
  return port_address_text(base) + "-" +
         port_address_text(static_cast<std::uint16_t>(base + kRegistersPerSet - 1));
}

}  // namespace

std::unique_ptr<IoportSys> real_ioport_sys() { return std::make_unique<RealIoportSys>(); }
std::unique_ptr<PrivilegeSys> real_privilege_sys() { return std::make_unique<RealPrivilegeSys>(); }

void drop_privileges(PrivilegeSys& sys, bool from_sudo) {
  // Read before anything changes: egid is needed again at the end, to test that the old group
  // can't come back.
  const uid_t ruid = sys.getuid();
  const uid_t euid = sys.geteuid();
  const gid_t rgid = sys.getgid();
  const gid_t egid = sys.getegid();

  uid_t uid;
  gid_t gid;
  bool new_groups = false;  // the supplementary groups must become the user's
  const char* user = nullptr;
  if (from_sudo && ruid == 0 && euid == 0 && sys.getenv("SUDO_UID") != nullptr) {
    // Started by root through sudo: its environment is root's own, so the
    // ids sudo left there can be trusted.
    unsigned long u = 0, g = 0;
    // A missing SUDO_GID ends here as well, since parse_id refuses null. Failing is deliberate:
    // returning would leave the program running as root.
    if (!parse_id(sys.getenv("SUDO_UID"), u) || !parse_id(sys.getenv("SUDO_GID"), g))
      throw PortFailure(
          "SUDO_UID/SUDO_GID do not name a user and group: cannot give up root rights; not "
          "going on with them");
    uid = static_cast<uid_t>(u);
    gid = static_cast<gid_t>(g);
    if (uid == 0) return;  // root asked for root
    new_groups = true;
    user = sys.getenv("SUDO_USER");
  } else if (ruid != euid || rgid != egid) {
    // Set-user-ID or set-group-ID: back to the real user and group (the
    // environment is the caller's and is not trusted).  The supplementary
    // groups are already the caller's own.
    uid = ruid;
    gid = rgid;
  } else {
    return;  // nothing gained, nothing to give up
  }

  if (new_groups) {
    // Without a user name the -1 goes straight to the fallback, as does a failing initgroups. The
    // fallback leaves the target group as the sole supplementary group, so root's own groups are
    // not kept either way.
    int r = (user != nullptr && *user != '\0') ? sys.initgroups(user, gid) : -1;
    if (r != 0) {
      r = sys.setgroups(1, &gid);
      if (r != 0) drop_failed("setgroups", -r);
    }
  }
  // The groups must change while the user is still root, because an ordinary user may not set
  // arbitrary ones. Real, effective and saved ids are set together, as a saved id left behind
  // could be switched back to.
  if (int r = sys.setresgid(gid, gid, gid); r != 0) drop_failed("setresgid", -r);
  if (int r = sys.setresuid(uid, uid, uid); r != 0) drop_failed("setresuid", -r);

  // For good: neither root nor the group given up may come back.
  if (uid != 0 && sys.setuid(0) == 0) drop_failed("root could be regained", EPERM);
  // Tested only when the group changed and the user isn't root, who may take any group. With real
  // group 1000 and effective group 7, setgid(7) must now fail.
  if (gid != egid && uid != 0 && sys.setgid(egid) == 0)
    drop_failed("the group could be regained", EPERM);
  // The ids are read back, so a call that reported success without taking effect is still caught.
  if (sys.geteuid() != uid || sys.getuid() != uid || sys.getegid() != gid || sys.getgid() != gid)
    drop_failed("the ids did not change", EPERM);
}

// ioperm needs root, so both sets are requested before the drop; access already granted stays with
// the thread when its user id changes. A refusal for either set throws, so no object exists with
// only one set usable.
IoportPortIo::IoportPortIo(std::unique_ptr<IoportSys> io, PrivilegeSys& privileges)
    : io_(std::move(io)) {
  for (std::uint16_t base : {kLpt1Base, kLpt2Base}) {
    const int r = io_->ioperm(base, kRegistersPerSet, 1);
    if (r == 0) continue;
    failed_ = true;
    const int err = -r;
    // These two mean that the system has no such access, where running as root wouldn't help;
    // other errors get the advice about rights.
    if (err == ENOSYS || err == ENODEV)
      throw PortFailure("ioport: raw I/O port access (ioperm on " + range(base) +
                        ") is not possible on this system: " + std::strerror(err) +
                        "; it needs an x86 PC and a kernel that allows it (many containers "
                        "and virtual machines don't): use HRI_PORT=ppdev (the Linux parport "
                        "driver) or HRI_PORT=sim");
    throw PortFailure("ioport: ioperm on I/O ports " + range(base) +
                      " refused: " + std::strerror(err) +
                      "; raw port access needs root rights (CAP_SYS_RAWIO): run with sudo, or "
                      "use HRI_PORT=ppdev as a member of group lp, or HRI_PORT=sim (a kernel "
                      "locked down by Secure Boot refuses it even to root: use ppdev there)");
  }
  drop_privileges(privileges, true);
}

// Runs before the hardware is touched. The failure is sticky: after one bad address even a valid
// one throws, so a faulty sequence can't carry on halfway through.
void IoportPortIo::check(std::uint16_t address) {
  if (failed_) throw PortFailure("ioport: the port failed earlier; no further port access");
  if (!decode_port_address(address)) {
    failed_ = true;
    throw PortFailure("ioport: no parallel port register at " + port_address_text(address));
  }
}

std::uint8_t IoportPortIo::in(std::uint16_t address) {
  check(address);
  return io_->inb(address);
}

void IoportPortIo::out(std::uint16_t address, std::uint8_t value) {
  check(address);
  io_->outb(address, value);
}

}  // namespace hri
