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
 *
 * The strobes raise control bit 0 with bits 2 and 3 set, the condition under
 * which the emulated port passes the data byte on to its output.
 * Exit code 0 on success, 1 with a message on stderr otherwise.
 */
#include <errno.h>
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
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

static int ppdev_strobe(const char* dev, unsigned char value) {
  int fd = open(dev, O_RDWR);
  if (fd < 0) return fail("open", dev);
  if (ioctl(fd, PPCLAIM) < 0) return fail("PPCLAIM", dev);
  unsigned char idle = 0x0c, pulse = 0x0d;
  if (ioctl(fd, PPWDATA, &value) < 0 || ioctl(fd, PPWCONTROL, &idle) < 0 ||
      ioctl(fd, PPWCONTROL, &pulse) < 0 || ioctl(fd, PPWCONTROL, &idle) < 0)
    return fail("write", dev);
  unsigned char data = 0, control = 0, status = 0;
  if (ioctl(fd, PPRDATA, &data) < 0 || ioctl(fd, PPRCONTROL, &control) < 0 ||
      ioctl(fd, PPRSTATUS, &status) < 0)
    return fail("read", dev);
  printf("data 0x%02x control 0x%02x status 0x%02x\n", data, control, status);
  ioctl(fd, PPRELEASE);
  close(fd);
  return 0;
}

static int io_strobe(const char* base_text, unsigned char value) {
  unsigned long base = strtoul(base_text, NULL, 0);
  if (ioperm(base, 3, 1) < 0) return fail("ioperm", base_text);
  outb(value, base);
  outb(0x0c, base + 2);
  outb(0x0d, base + 2);
  outb(0x0c, base + 2);
  printf("data 0x%02x control 0x%02x status 0x%02x\n", inb(base), inb(base + 2),
         inb(base + 1));
  return 0;
}

static int io_read(const char* base_text) {
  unsigned long base = strtoul(base_text, NULL, 0);
  if (ioperm(base, 3, 1) < 0) return fail("ioperm", base_text);
  printf("data 0x%02x control 0x%02x status 0x%02x\n", inb(base), inb(base + 2),
         inb(base + 1));
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "claim") == 0) return claim(argv[2]);
  if (argc == 4 && strcmp(argv[1], "ppdev-strobe") == 0)
    return ppdev_strobe(argv[2], (unsigned char)strtoul(argv[3], NULL, 0));
  if (argc == 4 && strcmp(argv[1], "io-strobe") == 0)
    return io_strobe(argv[2], (unsigned char)strtoul(argv[3], NULL, 0));
  if (argc == 3 && strcmp(argv[1], "io-read") == 0) return io_read(argv[2]);
  fprintf(stderr,
          "usage: hwhelper claim DEV | ppdev-strobe DEV BYTE | io-strobe BASE BYTE"
          " | io-read BASE\n");
  return 1;
}
