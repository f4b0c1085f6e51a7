// SPDX-License-Identifier: GPL-2.0-or-later
/* Small guest-side helper of the emulated-PC tests, linked statically.
 *
 *   hwhelper claim DEV          claims DEV exclusively (PPEXCL, PPCLAIM),
 *                               prints "claimed DEV", then holds it until
 *                               killed
 *   hwhelper ppdev-strobe DEV B writes byte B to the data lines through ppdev
 *                               and strobes it; prints what the registers
 *                               read back
 *   hwhelper io-strobe BASE B   the same through ioperm/outb at BASE
 *   hwhelper io-read BASE       prints the three registers at BASE as they
 *                               read, writing nothing
 *   hwhelper share DEV B        claims DEV without PPEXCL, prints "claimed
 *                               DEV", waits for a line (or the end) on stdin,
 *                               then strobes byte B out through its claim
 *   hwhelper try-claim DEV      claims DEV (no PPEXCL) and releases it at
 *                               once; exit code 1 when refused, 2 when the
 *                               claim waited 5 s for another holder
 *   hwhelper mark BYTE          writes BYTE to 0x37b, a register the emulated
 *                               port records but ignores: it sets apart the
 *                               accesses of each program in QEMU's trace
 *   hwhelper as UID GID[,G...] COMMAND...
 *                               runs COMMAND as user UID, group GID and the
 *                               supplementary groups GID and G...
 *
 * The strobes raise control bit 0 with bits 2 and 3 set, the condition under
 * which the emulated port passes the data byte on to its output.
 * Exit code 0 on success, 1 with a message on stderr otherwise (try-claim:
 * 2 when its claim had to wait).
 */
#define _GNU_SOURCE /* setresuid, setresgid */
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/io.h>
#include <sys/ioctl.h>
#include <unistd.h>

static int fail(const char* what, const char* arg) {
  fprintf(stderr, "hwhelper: %s %s: %s\n", what, arg, strerror(errno));
  return 1;
}

static int claim(const char* dev) {
  int fd = open(dev, O_RDWR);
  if (fd < 0) return fail("open", dev);
  if (ioctl(fd, PPEXCL) < 0) return fail("PPEXCL", dev);
  if (ioctl(fd, PPCLAIM) < 0) return fail("PPCLAIM", dev);
  printf("claimed %s\n", dev);
  fflush(stdout);
  for (;;) pause();
}

/* Strobes value out through fd, claimed, and prints the registers. */
static int strobe_claimed(int fd, const char* dev, unsigned char value) {
  unsigned char idle = 0x0c, pulse = 0x0d;
  if (ioctl(fd, PPWDATA, &value) < 0 || ioctl(fd, PPWCONTROL, &idle) < 0 ||
      ioctl(fd, PPWCONTROL, &pulse) < 0 || ioctl(fd, PPWCONTROL, &idle) < 0)
    return fail("write", dev);
  unsigned char data = 0, control = 0, status = 0;
  if (ioctl(fd, PPRDATA, &data) < 0 || ioctl(fd, PPRCONTROL, &control) < 0 ||
      ioctl(fd, PPRSTATUS, &status) < 0)
    return fail("read", dev);
  printf("data 0x%02x control 0x%02x status 0x%02x\n", data, control, status);
  return 0;
}

static int ppdev_strobe(const char* dev, unsigned char value) {
  int fd = open(dev, O_RDWR);
  if (fd < 0) return fail("open", dev);
  if (ioctl(fd, PPCLAIM) < 0) return fail("PPCLAIM", dev);
  int r = strobe_claimed(fd, dev, value);
  ioctl(fd, PPRELEASE);
  close(fd);
  return r;
}

static int share(const char* dev, unsigned char value) {
  int fd = open(dev, O_RDWR);
  if (fd < 0) return fail("open", dev);
  if (ioctl(fd, PPCLAIM) < 0) return fail("PPCLAIM", dev);
  printf("claimed %s\n", dev);
  fflush(stdout);
  char line[64];
  if (fgets(line, sizeof line, stdin) == NULL && ferror(stdin)) return fail("stdin", dev);
  int r = strobe_claimed(fd, dev, value);
  ioctl(fd, PPRELEASE);
  close(fd);
  return r;
}

static void on_alarm(int sig) { (void)sig; }

static int try_claim(const char* dev) {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_alarm; /* no SA_RESTART: a waiting claim ends with EINTR */
  sigaction(SIGALRM, &sa, NULL);
  alarm(5);
  int fd = open(dev, O_RDWR);
  if (fd < 0) return fail("open", dev);
  if (ioctl(fd, PPCLAIM) < 0) {
    if (errno != EINTR) return fail("PPCLAIM", dev);
    fprintf(stderr, "hwhelper: PPCLAIM %s waited 5 s for another holder\n", dev);
    return 2;
  }
  ioctl(fd, PPRELEASE);
  close(fd);
  printf("claimed and released %s\n", dev);
  return 0;
}

static int mark(const char* value_text) {
  if (ioperm(0x37b, 1, 1) < 0) return fail("ioperm", "0x37b");
  outb((unsigned char)strtoul(value_text, NULL, 0), 0x37b);
  return 0;
}

static int run_as(const char* uid_text, const char* gids_text, char** command) {
  gid_t groups[16];
  size_t count = 0;
  char* end;
  gid_t gid = (gid_t)strtoul(gids_text, &end, 10);
  groups[count++] = gid;
  while (*end == ',' && count < 16) groups[count++] = (gid_t)strtoul(end + 1, &end, 10);
  uid_t uid = (uid_t)strtoul(uid_text, NULL, 10);
  if (setgroups(count, groups) < 0) return fail("setgroups", gids_text);
  if (setresgid(gid, gid, gid) < 0) return fail("setresgid", gids_text);
  if (setresuid(uid, uid, uid) < 0) return fail("setresuid", uid_text);
  execvp(command[0], command);
  return fail("exec", command[0]);
}

static int io_strobe(const char* base_text, unsigned char value) {
  unsigned long base = strtoul(base_text, NULL, 0);
  if (ioperm(base, 3, 1) < 0) return fail("ioperm", base_text);
  outb(value, base);
  outb(0x0c, base + 2);
  outb(0x0d, base + 2);
  outb(0x0c, base + 2);
  printf("data 0x%02x control 0x%02x status 0x%02x\n", inb(base), inb(base + 2), inb(base + 1));
  return 0;
}

static int io_read(const char* base_text) {
  unsigned long base = strtoul(base_text, NULL, 0);
  if (ioperm(base, 3, 1) < 0) return fail("ioperm", base_text);
  printf("data 0x%02x control 0x%02x status 0x%02x\n", inb(base), inb(base + 2), inb(base + 1));
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "claim") == 0) return claim(argv[2]);
  if (argc == 4 && strcmp(argv[1], "ppdev-strobe") == 0)
    return ppdev_strobe(argv[2], (unsigned char)strtoul(argv[3], NULL, 0));
  if (argc == 4 && strcmp(argv[1], "io-strobe") == 0)
    return io_strobe(argv[2], (unsigned char)strtoul(argv[3], NULL, 0));
  if (argc == 3 && strcmp(argv[1], "io-read") == 0) return io_read(argv[2]);
  if (argc == 4 && strcmp(argv[1], "share") == 0)
    return share(argv[2], (unsigned char)strtoul(argv[3], NULL, 0));
  if (argc == 3 && strcmp(argv[1], "try-claim") == 0) return try_claim(argv[2]);
  if (argc == 3 && strcmp(argv[1], "mark") == 0) return mark(argv[2]);
  if (argc >= 5 && strcmp(argv[1], "as") == 0) return run_as(argv[2], argv[3], argv + 4);
  fprintf(stderr,
          "usage: hwhelper claim DEV | ppdev-strobe DEV BYTE | io-strobe BASE BYTE"
          " | io-read BASE | share DEV BYTE | try-claim DEV | mark BYTE"
          " | as UID GID[,G...] COMMAND...\n");
  return 1;
}
