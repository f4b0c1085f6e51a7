// SPDX-License-Identifier: GPL-2.0-or-later
// The ppdev back end through its system-call seam: which ioctl each address
// becomes, the claim at the first access, the release on the way out, and the
// failures, with a fake that behaves like the Linux parport driver.
#include <gtest/gtest.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "rotorio/ppdev.h"
#include "rotorio/rotor_port.h"
#include "support/fakes.h"

namespace hri {
namespace {

using test::failure_of;

// Runs PpdevPortIo against a fake driver and, at the end, against the real system calls. FakeSys
// turns each open, ioctl and close into a line of text in FakeDriver::calls and answers with a
// result or a negative errno, taken from what the test planted in open_error and fail. A test
// makes port accesses, destroys the back end with io.reset() so that its release and close are
// logged too, then compares the whole log, order included. The state sits in FakeDriver, outside
// the back end, so it can still be read after that.
std::string request_name(unsigned long r) {
  static const std::map<unsigned long, std::string> names = {
      {PPEXCL, "PPEXCL"},         {PPCLAIM, "PPCLAIM"},       {PPRELEASE, "PPRELEASE"},
      {PPRDATA, "PPRDATA"},       {PPWDATA, "PPWDATA"},       {PPRSTATUS, "PPRSTATUS"},
      {PPRCONTROL, "PPRCONTROL"}, {PPWCONTROL, "PPWCONTROL"},
  };
  auto it = names.find(r);
  // A request outside the table still gets a log entry, so it shows up as a difference in the
  // compared list.
  return it == names.end() ? "ioctl?" : it->second;
}

// Pads to two digits, so 5 gives "0x05". Callers pass single bytes, which need five of the eight
// chars with the terminator.
std::string hex(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%02x", v);
  return b;
}

// Like the driver: the claim sets control to 0x0C; PPWCONTROL keeps bits
// 0..3; PPRCONTROL gives that copy; registers need the claim.
struct FakeDriver {
  // A call is logged before its outcome is decided, so a refused one appears here as well.
  std::vector<std::string> calls;
  std::map<std::string, int> open_error;  // path -> errno
  std::map<std::string, int> fail;        // request name -> errno
  std::uint8_t data = 0, status = 0x87, control = 0;
  bool claimed = false;
  // Numbers start above stdin, stdout and stderr. They are labels for the log and belong to no
  // real descriptor.
  int next_fd = 3;
};

// Holds a reference because the back end owns this object and destroys it, while the test goes on
// reading the driver.
struct FakeSys : PpdevSys {
  explicit FakeSys(FakeDriver& d) : d(d) {}
  FakeDriver& d;
  int open(const std::string& path) override {
    d.calls.push_back("open " + path);
    // Failure is the errno negated, as the seam expects. A failed open uses up no descriptor
    // number.
    if (auto it = d.open_error.find(path); it != d.open_error.end()) return -it->second;
    return d.next_fd++;
  }
  int ioctl(int fd, unsigned long request, void* arg) override {
    const std::string name = request_name(request);
    // Dereferenced below just for the requests that carry a byte; claim, release and exclusive
    // leave it alone.
    auto* v = static_cast<unsigned char*>(arg);
    std::string call = std::to_string(fd) + " " + name;
    // The byte of a write is logged on the way in, so a write that then fails still shows what was
    // tried.
    if (request == PPWDATA || request == PPWCONTROL) call += " " + hex(*v);
    d.calls.push_back(call);
    // Tested before any state changes: a planted PPCLAIM failure leaves claimed false and control
    // as it was.
    if (auto it = d.fail.find(name); it != d.fail.end()) return -it->second;
    if (request == PPCLAIM) {
      d.claimed = true;
      d.control = 0x0C;
      return 0;
    }
    if (request == PPEXCL) return 0;
    if (request == PPRELEASE) {
      d.claimed = false;
      return 0;
    }
    // Catches a back end that touches a register before claiming or after releasing.
    if (!d.claimed) return -EINVAL;
    if (request == PPWDATA) d.data = *v;
    if (request == PPRDATA) *v = d.data;
    if (request == PPRSTATUS) *v = d.status;
    if (request == PPWCONTROL) d.control = *v & 0x0F;
    if (request == PPRCONTROL) *v = d.control;
    // A value read is known only now, so it is added to the entry pushed at the start of this same
    // call.
    d.calls.back() +=
        request == PPRDATA || request == PPRSTATUS || request == PPRCONTROL ? " -> " + hex(*v) : "";
    return 0;
  }
  void close(int fd) override { d.calls.push_back("close " + std::to_string(fd)); }
};

struct PpdevTest : ::testing::Test {
  FakeDriver driver;
  // Must stay below driver: members are destroyed in reverse order, and the back end's destructor
  // still logs its release and close there.
  std::unique_ptr<PpdevPortIo> io = make();
  std::unique_ptr<PpdevPortIo> make() {
    return std::make_unique<PpdevPortIo>("/dev/parport0", "/dev/parport1",
                                         std::make_unique<FakeSys>(driver));
  }
};

// With no access there is nothing to undo either, so the destructor must not release or close.
TEST_F(PpdevTest, NothingIsOpenedBeforeTheFirstAccess) {
  io.reset();
  EXPECT_TRUE(driver.calls.empty());
}

TEST_F(PpdevTest, AddressesMapToTheRegisterIoctlsAfterExclusiveClaim) {
  io->out(0x378, 0x5A);
  EXPECT_EQ(io->in(0x378), 0x5A);
  EXPECT_EQ(io->in(0x379), 0x87);
  io->out(0x37A, 0xF5);
  EXPECT_EQ(io->in(0x37A), 0x05);  // the driver's copy of bits 0..3
  // Leaves no entry in the expected list: a write to the status register is dropped without an
  // ioctl.
  io->out(0x379, 0xFF);            // lost, as on the hardware
  io.reset();
  EXPECT_EQ(driver.calls, (std::vector<std::string>{
                              "open /dev/parport0", "3 PPEXCL", "3 PPCLAIM", "3 PPWDATA 0x5a",
                              "3 PPRDATA -> 0x5a", "3 PPRSTATUS -> 0x87", "3 PPWCONTROL 0xf5",
                              "3 PPRCONTROL -> 0x05", "3 PPRELEASE", "close 3"}));
}

TEST_F(PpdevTest, Lpt2AddressesUseTheSecondDevice) {
  // Offset 2 from 0x278 is the control register, so the first access is a read that still has to
  // open and claim. The first device never appears in the log.
  io->in(0x27A);
  io->out(0x278, 1);
  io.reset();
  EXPECT_EQ(driver.calls, (std::vector<std::string>{"open /dev/parport1", "3 PPEXCL", "3 PPCLAIM",
                                                    "3 PPRCONTROL -> 0x0c", "3 PPWDATA 0x01",
                                                    "3 PPRELEASE", "close 3"}));
}

TEST_F(PpdevTest, CardSelectOnTheDriverSeesTheClaimedControlValue) {
  // What KORVAL shows on ppdev: the first read gives the claim's 0x0C, and
  // bits 4..7 always read 0.
  RotorPort port(*io, [](unsigned) {});
  port.choose_port_set(1);
  // The claim left 0x0C. The select keeps that value in u and clears bit 3 for the elevation card,
  // which gives 0x04.
  port.select_card(kElevationCard);
  EXPECT_EQ(port.u(), 0x0C);
  EXPECT_EQ(port.read_control_register(), 0x04);
  // The direction card is the one with bit 3 set, so control goes from 0x04, now in u, back to
  // 0x0C, with the strobe bit low again at the end.
  port.strobed_write(kDirectionCard, 0x99);
  EXPECT_EQ(port.u(), 0x04);
  EXPECT_EQ(port.read_control_register(), 0x0C);
  EXPECT_EQ(port.read_data_register(), 0x99);
}

TEST_F(PpdevTest, OpenFailuresNameTheDeviceTheReasonAndTheFix) {
  const struct {
    int err;
    std::vector<std::string> words;
  } cases[] = {
      {ENOENT,
       {"/dev/parport0", "No such file or directory", "modprobe parport_pc ppdev", "HRI_PPDEV_LPT1",
        "HRI_PORT=sim"}},
      {EACCES, {"/dev/parport0", "Permission denied", "group lp", "sudo", "HRI_PORT=sim"}},
      {ENXIO,
       {"/dev/parport0", "No such device or address", "modprobe parport_pc", "HRI_PORT=sim"}},
      {EIO, {"/dev/parport0", "Input/output error", "HRI_PORT=sim"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    // Assigned in place, so references to driver stay valid while the log and the planted errors
    // start afresh.
    driver = FakeDriver{};
    driver.open_error["/dev/parport0"] = c.err;
    // A new back end for each case, because one that has failed refuses further access and would
    // not try the open again.
    io = make();
    const std::string m = failure_of([&] { io->in(0x37A); });
    for (const auto& w : c.words) EXPECT_NE(m.find(w), std::string::npos) << m;
  }
}

TEST_F(PpdevTest, AClaimRefusedNamesTheLpModuleAndNothingIsWritten) {
  driver.fail["PPCLAIM"] = ENXIO;
  const std::string m = failure_of([&] { io->out(0x378, 0x12); });
  for (const char* w : {"/dev/parport0", "PPCLAIM", "modprobe -r lp", "HRI_PORT=sim"})
    EXPECT_NE(m.find(w), std::string::npos) << m;
  // Refused from the earlier failure alone: the list below has no second open and no second claim.
  EXPECT_THROW(io->out(0x37A, 0x0C), PortFailure);
  io.reset();
  // No PPRELEASE, since the claim was never held, but the descriptor was opened and has to be
  // closed.
  EXPECT_EQ(driver.calls,
            (std::vector<std::string>{"open /dev/parport0", "3 PPEXCL", "3 PPCLAIM", "close 3"}));
}

TEST_F(PpdevTest, AnIoctlFailingDuringARunEndsAllPortAccess) {
  RotorPort port(*io, [](unsigned) {});
  port.choose_port_set(1);
  port.strobed_write(kDirectionCard, 1);
  // Drops the open, the claim and the first strobe, so the list below begins with the second
  // write.
  driver.calls.clear();
  driver.fail["PPWDATA"] = ENODEV;  // the adapter went away
  const std::string m = failure_of([&] { port.strobed_write(kDirectionCard, 2); });
  for (const char* w : {"/dev/parport0", "0x378", "No such device", "HRI_PORT=sim"})
    EXPECT_NE(m.find(w), std::string::npos) << m;
  // No strobe after the failed data write, and nothing at all afterwards.
  EXPECT_THROW(port.strobed_write(kDirectionCard, 3), PortFailure);
  EXPECT_THROW(port.read_control_ready(), PortFailure);
  io.reset();
  // The card select succeeds, then the data byte 0x02 is refused. The two later attempts add
  // nothing, yet the destructor still releases the claim it holds and closes.
  EXPECT_EQ(driver.calls, (std::vector<std::string>{"3 PPRCONTROL -> 0x0c", "3 PPWCONTROL 0x0c",
                                                    "3 PPWDATA 0x02", "3 PPRELEASE", "close 3"}));
}

TEST_F(PpdevTest, AnAddressOfNoPortSetIsRefused) {
  const std::string m = failure_of([&] { io->in(0x3BC); });
  EXPECT_NE(m.find("0x3bc"), std::string::npos) << m;
  // The address is checked before a device is opened.
  EXPECT_TRUE(driver.calls.empty());
}

TEST(PpdevRealTest, AMissingDeviceFailsClearly) {
  PpdevPortIo io("/dev/parport9", "/dev/parport8", real_ppdev_sys());
  try {
    io.out(0x37A, 0x0C);
    FAIL() << "no failure";
  } catch (const PortFailure& e) {
    const std::string m = e.what();
    EXPECT_NE(m.find("/dev/parport9"), std::string::npos) << m;
    EXPECT_NE(m.find("No such file or directory"), std::string::npos) << m;
    EXPECT_NE(m.find("modprobe"), std::string::npos) << m;
  }
  EXPECT_THROW(io.in(0x279), PortFailure);  // refused from now on, even on the other set
}

TEST(PpdevRealTest, ADeviceThatIsNoParallelPortIsNotClaimed) {
  // /dev/null opens without trouble but is no parport, so the failure comes from the first ioctl,
  // PPEXCL, and not from the open.
  PpdevPortIo io("/dev/null", "/dev/null", real_ppdev_sys());
  try {
    io.in(0x379);
    FAIL() << "no failure";
  } catch (const PortFailure& e) {
    const std::string m = e.what();
    EXPECT_NE(m.find("/dev/null"), std::string::npos) << m;
    EXPECT_NE(m.find("PPEXCL"), std::string::npos) << m;
  }
}

// The descriptors of this process, as /proc/self/fd lists them.
std::size_t open_descriptors() {
  // The iterator's own descriptor on the directory is counted too. It adds one to each result, so
  // differences between two calls are still right.
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++n;
  return n;
}

TEST(PpdevRealTest, EveryDeviceOpenedIsClosedWhenTheBackEndGoes) {
  const std::size_t before = open_descriptors();
  {
    PpdevPortIo io("/dev/null", "/dev/null", real_ppdev_sys());
    EXPECT_THROW(io.in(0x379), PortFailure);  // opened, then the claim refused
    // A refused claim leaves the device open. Closing it is the destructor's work, which the count
    // after the block confirms.
    EXPECT_EQ(open_descriptors(), before + 1);
  }
  EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
}  // namespace hri
