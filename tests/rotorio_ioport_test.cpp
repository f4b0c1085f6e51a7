// SPDX-License-Identifier: GPL-2.0-or-later
// The ioport back end and the giving up of root rights, through their
// system-call seams: the order of the calls and the failures.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "rotorio/ioport.h"
#include "support/fakes.h"

namespace hri {
namespace {

using test::failure_of;
using Calls = std::vector<std::string>;

// Pads to three digits, as port addresses are usually written. The buffer holds five digits at
// most besides the 0x and the final null; snprintf cuts off anything longer.
std::string hex(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%03x", v);
  return b;
}

// Ids like the kernel keeps them: only root changes them at will.
struct FakePrivileges : PrivilegeSys {
  // The same list is also given to FakeIo, so port calls and id calls stand in one sequence and
  // their relative order can be checked.
  Calls& calls;
  uid_t ruid, euid, suid;
  gid_t rgid, egid, sgid;
  std::map<std::string, std::string> env;
  std::map<std::string, int> fail;  // call name -> errno
  bool kernel_lets_root_back = false;
  bool group_drop_ignored = false;  // setresgid answers 0 and changes nothing
  bool egid_sticks = false;         // setresgid changes all but the effective group

  // The saved ids start as copies of the effective ones, which is how a process finds them after
  // exec.
  FakePrivileges(Calls& c, uid_t r, uid_t e, gid_t rg, gid_t eg)
      : calls(c), ruid(r), euid(e), suid(e), rgid(rg), egid(eg), sgid(eg) {}

  // The call is noted before its failure is looked up, so a refused call shows in the list too.
  // The errno is kept positive in the map and returned negated.
  int call(const std::string& name, const std::string& args) {
    calls.push_back(name + " " + args);
    auto it = fail.find(name);
    return it == fail.end() ? 0 : -it->second;
  }
  // Depends on the current effective user id, so a successful setresuid away from 0 takes the
  // privilege away from the calls that follow.
  bool privileged() const { return euid == 0 || kernel_lets_root_back; }

  uid_t getuid() override { return ruid; }
  uid_t geteuid() override { return euid; }
  gid_t getgid() override { return rgid; }
  gid_t getegid() override { return egid; }
  const char* getenv(const char* name) override {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  }
  int initgroups(const char* user, gid_t gid) override {
    return call("initgroups", std::string(user) + " " + std::to_string(gid));
  }
  int setgroups(std::size_t n, const gid_t* g) override {
    std::string a = std::to_string(n);
    for (std::size_t i = 0; i < n; ++i) {
      a += ' ';
      a += std::to_string(g[i]);
    }
    return call("setgroups", a);
  }
  int setresgid(gid_t r, gid_t e, gid_t s) override {
    // A scripted failure returns before any id is touched.
    if (int rc = call("setresgid",
                      std::to_string(r) + " " + std::to_string(e) + " " + std::to_string(s)))
      return rc;
    if (group_drop_ignored) return 0;
    rgid = r, sgid = s;
    if (!egid_sticks) egid = e;
    return 0;
  }
  int setresuid(uid_t r, uid_t e, uid_t s) override {
    if (int rc = call("setresuid",
                      std::to_string(r) + " " + std::to_string(e) + " " + std::to_string(s)))
      return rc;
    ruid = r, euid = e, suid = s;
    return 0;
  }
  // Does not go through call(), so an entry in fail has no effect here; the outcome follows from
  // the ids alone. After a full drop to 1000, setuid(0) gets -EPERM because 0 is neither the real
  // nor the saved id. Had the saved id stayed 0, it would succeed.
  int setuid(uid_t u) override {
    calls.push_back("setuid " + std::to_string(u));
    if (!privileged() && u != ruid && u != suid) return -EPERM;
    ruid = euid = suid = u;
    return 0;
  }
  int setgid(gid_t g) override {
    calls.push_back("setgid " + std::to_string(g));
    // The same rule for groups, where the saved group decides: with sgid still 7, setgid(7)
    // succeeds even without root.
    if (!privileged() && g != rgid && g != sgid) return -EPERM;
    rgid = egid = sgid = g;
    return 0;
  }
};

struct FakeIo : IoportSys {
  Calls& calls;
  int ioperm_error = 0;
  explicit FakeIo(Calls& c) : calls(c) {}
  int ioperm(unsigned long from, unsigned long count, int on) override {
    calls.push_back("ioperm " + hex(from) + " " + std::to_string(count) + " " + std::to_string(on));
    return -ioperm_error;
  }
  std::uint8_t inb(std::uint16_t a) override {
    calls.push_back("inb " + hex(a));
    return 0x7F;
  }
  void outb(std::uint16_t a, std::uint8_t v) override {
    calls.push_back("outb " + hex(a) + " " + std::to_string(v));
  }
};

// Constructing the IoportPortIo already makes the ioperm calls and gives up the rights, so a test
// finds both in the list on return. The FakeIo inside keeps a reference to calls, which therefore
// has to outlive the returned object.
std::unique_ptr<IoportPortIo> open_ioport(Calls& calls, FakePrivileges& p, int ioperm_error = 0) {
  auto io = std::make_unique<FakeIo>(calls);
  io->ioperm_error = ioperm_error;
  return std::make_unique<IoportPortIo>(std::move(io), p);
}

TEST(IoportTest, UnderSudoBothPortSetsAreOpenedThenRightsGoToTheSudoUser) {
  Calls calls;
  FakePrivileges p(calls, 0, 0, 0, 0);
  p.env = {{"SUDO_UID", "1000"}, {"SUDO_GID", "1001"}, {"SUDO_USER", "ham"}};
  auto io = open_ioport(calls, p);
  // The order matters. The ports are opened while the process is still root, and the groups change
  // before the user, because after setresuid there is no right left to change them. The last two
  // calls try to get the old ids back and must be refused.
  EXPECT_EQ(calls, (Calls{"ioperm 0x378 3 1", "ioperm 0x278 3 1", "initgroups ham 1001",
                          "setresgid 1001 1001 1001", "setresuid 1000 1000 1000", "setuid 0",
                          "setgid 0"}));
  EXPECT_EQ(p.euid, 1000u);
  EXPECT_EQ(p.suid, 1000u);
  EXPECT_EQ(p.sgid, 1001u);

  // Register access still works after the drop. The list now holds just these two accesses; the
  // value 0x0C appears in decimal as 12.
  calls.clear();
  io->out(0x37A, 0x0C);
  EXPECT_EQ(io->in(0x279), 0x7F);
  EXPECT_EQ(calls, (Calls{"outb 0x37a 12", "inb 0x279"}));
}

TEST(IoportTest, SetUserIdRootGoesBackToTheRealUserAndIgnoresTheEnvironment) {
  Calls calls;
  // Real user 1000 with effective user 0, and group 100 throughout. The real id is what tells this
  // case from sudo, where both user ids are 0.
  FakePrivileges p(calls, 1000, 0, 100, 100);
  p.env = {{"SUDO_UID", "0"}, {"SUDO_GID", "0"}, {"SUDO_USER", "root"}};  // not trusted
  auto io = open_ioport(calls, p);
  // No setgid attempt at the end: the effective group was 100 from the start, so there is no other
  // group to regain.
  EXPECT_EQ(calls, (Calls{"ioperm 0x378 3 1", "ioperm 0x278 3 1", "setresgid 100 100 100",
                          "setresuid 1000 1000 1000", "setuid 0"}));
  EXPECT_EQ(p.euid, 1000u);
}

TEST(IoportTest, SudoWithoutAUserNameKeepsOnlyTheGroup) {
  Calls calls;
  FakePrivileges p(calls, 0, 0, 0, 0);
  p.env = {{"SUDO_UID", "1000"}, {"SUDO_GID", "1000"}};
  auto io = open_ioport(calls, p);
  // Entries 0 and 1 are the two ioperm calls. Without a name the user's group list cannot be
  // looked up, so setgroups cuts the supplementary groups down to the one from SUDO_GID.
  EXPECT_EQ(calls[2], "setgroups 1 1000");
  EXPECT_EQ(calls[3], "setresgid 1000 1000 1000");
}

TEST(IoportTest, RootItselfAndAUserWithTheCapabilityKeepTheirIds) {
  // Real and effective ids agree in both rounds and no sudo variables are set, so there is nobody
  // to change to and no id call may appear.
  for (uid_t uid : {0u, 1000u}) {
    Calls calls;
    FakePrivileges p(calls, uid, uid, uid, uid);
    auto io = open_ioport(calls, p);
    EXPECT_EQ(calls, (Calls{"ioperm 0x378 3 1", "ioperm 0x278 3 1"}));
  }
}

TEST(IoportTest, RefusedIoPermSaysWhatToDoAndNothingElseHappens) {
  const struct {
    int err;
    std::vector<std::string> words;
  } cases[] = {
      {EPERM,
       {"0x378-0x37a", "Operation not permitted", "CAP_SYS_RAWIO", "sudo", "HRI_PORT=ppdev",
        "group lp", "HRI_PORT=sim"}},
      {ENOSYS, {"0x378-0x37a", "x86", "HRI_PORT=ppdev", "HRI_PORT=sim"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    Calls calls;
    FakePrivileges p(calls, 1000, 1000, 1000, 1000);
    const std::string m = failure_of([&] { open_ioport(calls, p, c.err); });
    for (const auto& w : c.words) EXPECT_NE(m.find(w), std::string::npos) << m;
    // The first refusal ends the attempt: the second port set is not asked for and no id is
    // changed.
    EXPECT_EQ(calls, (Calls{"ioperm 0x378 3 1"}));
  }
}

TEST(IoportTest, AFailedDropEndsTheProgramInsteadOfGoingOnAsRoot) {
  // In the first two rows a call fails. In the third each call succeeds, but setuid(0) afterwards
  // succeeds as well, so the drop did not hold. The last two have a user id that is not a number
  // and a missing group id.
  const struct {
    std::string failing;
    std::map<std::string, std::string> env;
    bool root_comes_back;
  } cases[] = {
      {"setresuid", {{"SUDO_UID", "1000"}, {"SUDO_GID", "1000"}}, false},
      {"setresgid", {{"SUDO_UID", "1000"}, {"SUDO_GID", "1000"}}, false},
      {"", {{"SUDO_UID", "1000"}, {"SUDO_GID", "1000"}}, true},
      {"", {{"SUDO_UID", "ham"}, {"SUDO_GID", "1000"}}, false},
      {"", {{"SUDO_UID", "1000"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing + (c.root_comes_back ? " root back" : ""));
    Calls calls;
    FakePrivileges p(calls, 0, 0, 0, 0);
    p.env = c.env;
    if (!c.failing.empty()) p.fail[c.failing] = EPERM;
    p.kernel_lets_root_back = c.root_comes_back;
    const std::string m = failure_of([&] { open_ioport(calls, p); });
    EXPECT_NE(m.find("root rights"), std::string::npos) << m;
  }
}

TEST(IoportTest, SetGroupIdGoesBackToTheRealGroupForGood) {
  Calls calls;
  FakePrivileges p(calls, 1000, 1000, 100, 7);  // set-group-ID to group 7
  auto io = open_ioport(calls, p);
  // The closing setgid uses the former effective group, 7. It is refused because after the drop 7
  // is neither the real nor the saved group.
  EXPECT_EQ(calls, (Calls{"ioperm 0x378 3 1", "ioperm 0x278 3 1", "setresgid 100 100 100",
                          "setresuid 1000 1000 1000", "setuid 0", "setgid 7"}));
  EXPECT_EQ(p.rgid, 100u);
  EXPECT_EQ(p.egid, 100u);
  EXPECT_EQ(p.sgid, 100u);
}

TEST(IoportTest, AGroupDropThatDoesNotTakeEndsTheProgram) {
  // The rows need two different checks. When the drop is ignored, sgid stays 7 and setgid(7)
  // succeeds, which gives it away. When just the effective group sticks, sgid is 100 and setgid(7)
  // is refused, so only comparing the ids shows that egid is still 7.
  const struct {
    bool ignored, egid_sticks;
    const char* says;
  } cases[] = {
      {true, false, "the group could be regained"},  // the set-group-ID group still there
      {false, true, "the ids did not change"},       // gone from the saved id, not the effective
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    Calls calls;
    FakePrivileges p(calls, 1000, 1000, 100, 7);
    p.group_drop_ignored = c.ignored;
    p.egid_sticks = c.egid_sticks;
    const std::string m = failure_of([&] { open_ioport(calls, p); });
    EXPECT_NE(m.find("cannot give up root rights"), std::string::npos) << m;
    EXPECT_NE(m.find(c.says), std::string::npos) << m;
  }
}

TEST(IoportTest, OnlyTheSixRegisterAddressesAreTouched) {
  Calls calls;
  FakePrivileges p(calls, 0, 0, 0, 0);
  auto io = open_ioport(calls, p);
  calls.clear();
  for (std::uint16_t a : {0x378, 0x379, 0x37A, 0x278, 0x279, 0x27A}) io->in(a);
  EXPECT_EQ(calls.size(), 6u);
  // One past the control register of the first port set.
  const std::string m = failure_of([&] { io->out(0x37B, 1); });
  EXPECT_NE(m.find("0x37b"), std::string::npos) << m;
  // 0x378 is a valid address and was read a moment ago, yet it now throws: one refused access
  // closes the object for good.
  EXPECT_THROW(io->in(0x378), PortFailure);  // and nothing after that
  // Still six, so neither the refused write nor the later read reached the port.
  EXPECT_EQ(calls.size(), 6u);
}

}  // namespace
}  // namespace hri
