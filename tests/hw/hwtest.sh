#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The port back ends on an emulated PC: with QEMU and busybox from Debian
# (make deps DEPS=hwtest installs them), takes the stock Debian kernel and
# its parport modules out of the kernel package (downloaded, not
# installed), builds the programs statically, packs them with busybox into
# an initramfs and runs the guest cases of tests/hw/run.py.
#
#   sh tests/hw/hwtest.sh
# Settings (environment): HW_DIR (work dir, default build-hw), HW_STATIC_DIR
# (static build, default build-hw-static), HW_JOBS (guests at once,
# default 2), HW_CASES (names of the cases to run, default all), HW_BUILD=0
# (take the static programs as they are, without building them).
set -eu
cd "$(dirname "$0")/../.."
SRC=$(pwd)
HW_DIR=${HW_DIR:-build-hw}
HW_STATIC_DIR=${HW_STATIC_DIR:-build-hw-static}
mkdir -p "$HW_DIR"
HW_DIR=$(cd "$HW_DIR" && pwd)

log() { echo "hwtest: $*"; }

# --- Debian packages -------------------------------------------------------
# Checked, never installed here: packaging/deps.sh names what is missing and
# the one command that installs it (make deps DEPS=hwtest).
sh packaging/deps.sh --check build hwtest

# --- the kernel --------------------------------------------------------------
# The package that linux-image-amd64 depends on, unpacked (not installed).
kernel_package() {
  apt-cache depends linux-image-amd64 2>/dev/null |
    awk '/Depends: linux-image-[0-9]/ { print $2; exit }'
}
KPKG=$(kernel_package)
if [ -z "$KPKG" ]; then
  apt-get update -q >/dev/null
  KPKG=$(kernel_package)
fi
[ -n "$KPKG" ] || { log "no kernel package behind linux-image-amd64"; exit 1; }
KDIR=$HW_DIR/kernel
module_file() { find "$MODDIR" -name "$1.ko" -o -name "$1.ko.xz" | head -n 1; }
add_module() {
  local name f deps d
  name=$1
  [ -e "$KDIR/modules/$name.ko" ] && return 0
  f=$(module_file "$name")
  [ -n "$f" ] || { log "module $name not in $KPKG"; exit 1; }
  case "$f" in
    *.xz) xz -dc "$f" > "$KDIR/modules/$name.ko" ;;
    *) cp "$f" "$KDIR/modules/$name.ko" ;;
  esac
  deps=$(tr '\0' '\n' < "$KDIR/modules/$name.ko" | sed -n 's/^depends=//p' | tr ',' ' ')
  for d in $deps; do add_module "$d"; done
  echo "$name $deps" >> "$KDIR/modules/deps"
}
if [ "$(cat "$KDIR/package" 2>/dev/null)" != "$KPKG" ] || [ ! -s "$KDIR/vmlinux" ] ||
   [ ! -s "$KDIR/modules/deps" ]; then
  log "fetching $KPKG"
  rm -rf "$KDIR"
  mkdir -p "$KDIR/deb"
  (cd "$KDIR/deb" && apt-get download -q "$KPKG" 2>&1 | grep -v '^W: Download is performed unsandboxed' || true)
  deb=$(ls "$KDIR"/deb/*.deb 2>/dev/null || true)
  [ -n "$deb" ] || { log "apt-get download $KPKG failed"; exit 1; }
  dpkg-deb -x "$deb" "$KDIR/root"
  rm -rf "$KDIR/deb"
  vmlinuz=$(ls "$KDIR"/root/boot/vmlinuz-*)
  # The uncompressed ELF is the xz stream inside the bzImage; QEMU boots it
  # directly through its PVH entry, much faster than through the BIOS.
  for off in $(LC_ALL=C grep -obUaP '\xFD7zXZ\x00' "$vmlinuz" | cut -d: -f1); do
    if tail -c +$((off + 1)) "$vmlinuz" | xz -dc --single-stream > "$KDIR/vmlinux" 2>/dev/null &&
       [ "$(head -c 4 "$KDIR/vmlinux" | od -An -c | tr -d ' ')" = '177ELF' ]; then
      break
    fi
    rm -f "$KDIR/vmlinux"
  done
  [ -s "$KDIR/vmlinux" ] || { log "no xz-packed ELF kernel found in $vmlinuz"; exit 1; }
  # parport, parport_pc, ppdev and what they depend on (the depends= field
  # of each module's .modinfo; the package carries no modules.dep).  The
  # rest of the unpacked package is dropped.
  MODDIR=$(ls -d "$KDIR"/root/lib/modules/*)
  mkdir -p "$KDIR/modules"
  for m in parport parport_pc ppdev; do add_module "$m"; done
  rm -rf "$KDIR/root"
  echo "$KPKG" > "$KDIR/package"
fi

# --- the programs, statically linked -------------------------------------
if [ "${HW_BUILD:-1}" != 0 ]; then
  log "building the programs statically in $HW_STATIC_DIR"
  if ! { cmake --fresh -S "$SRC" -B "$HW_STATIC_DIR" -DHRI_STATIC=ON -DHRI_BUILD_TESTS=OFF \
                -DHRI_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Release &&
          cmake --build "$HW_STATIC_DIR" --target rotako korval latsko hri-dta \
                -j "$(nproc 2>/dev/null || echo 2)"; } > "$HW_DIR/build.log" 2>&1; then
    tail -n 40 "$HW_DIR/build.log"
    log "static build failed (whole log: $HW_DIR/build.log)"
    exit 1
  fi
fi
mkdir -p "$HW_STATIC_DIR/bin"
BIN=$(cd "$HW_STATIC_DIR/bin" && pwd)
cc -static -O2 -Wall -Wextra -Werror -o "$HW_DIR/hwhelper" "$SRC/tests/hw/hwhelper.c"

# --- the initramfs -----------------------------------------------------------
ROOT=$HW_DIR/initramfs
rm -rf "$ROOT"
mkdir -p "$ROOT/bin" "$ROOT/sbin" "$ROOT/proc" "$ROOT/sys" "$ROOT/dev" "$ROOT/tmp" \
         "$ROOT/case" "$ROOT/root" "$ROOT/etc" "$ROOT/lib/modules/hw" \
         "$ROOT/usr/share/terminfo/l" "$ROOT/usr/lib/locale"
# One plain user, ham (1000), in its own group and in radio (1001), not in lp.
printf '%s\n' 'root:x:0:0:root:/root:/bin/sh' 'ham:x:1000:1000:ham:/tmp:/bin/sh' \
  > "$ROOT/etc/passwd"
printf '%s\n' 'root:x:0:' 'lp:x:7:' 'ham:x:1000:' 'radio:x:1001:ham' > "$ROOT/etc/group"
cp /bin/busybox "$ROOT/bin/busybox"
for applet in $(/bin/busybox --list); do
  [ -e "$ROOT/bin/$applet" ] || ln -s busybox "$ROOT/bin/$applet"
done
cp "$SRC/tests/hw/init" "$ROOT/init"
chmod 755 "$ROOT/init"
for p in rotako korval latsko; do
  if [ -f "$BIN/$p" ]; then cp "$BIN/$p" "$ROOT/bin/$p"; else log "no $BIN/$p"; fi
done
cp "$HW_DIR/hwhelper" "$ROOT/bin/hwhelper"

# The serial console is driven as a Linux console.
TI=$(for d in /etc/terminfo /lib/terminfo /usr/share/terminfo; do
       [ -f "$d/l/linux" ] && { echo "$d/l/linux"; break; }; done)
[ -n "$TI" ] || { log "no terminfo entry for linux"; exit 1; }
cp "$TI" "$ROOT/usr/share/terminfo/l/linux"
# UTF-8 for the Finnish texts: the C.UTF-8 locale of the build machine.
if [ -d /usr/lib/locale/C.utf8 ]; then
  cp -r /usr/lib/locale/C.utf8 "$ROOT/usr/lib/locale/C.utf8"
fi

cp "$KDIR"/modules/* "$ROOT/lib/modules/hw/"

(cd "$ROOT" && find . | LC_ALL=C sort | /bin/busybox cpio -o -H newc 2>/dev/null) > "$HW_DIR/base.cpio"
log "initramfs $(du -k "$HW_DIR/base.cpio" | cut -f1) kB, kernel $KPKG"

# --- the guest runs ---------------------------------------------------------
exec /usr/bin/python3 -B "$SRC/tests/hw/run.py" --kernel "$KDIR/vmlinux" \
     --initramfs "$HW_DIR/base.cpio" --bin "$BIN" --work "$HW_DIR/runs" \
     --jobs "${HW_JOBS:-2}" ${HW_CASES:+--cases $HW_CASES}
