# SPDX-License-Identifier: GPL-2.0-or-later
# Thin front of the CMake build.  `sh ./run demo` and `sh ./run test` (the
# README's two commands) install `make` and the rest, then run `make demo`
# and `make test`.  Only they and `make deps` install Debian packages: every
# other target checks for the ones it needs and, when one is missing, stops
# with the one command that installs it (packaging/deps.sh).
BUILD ?= build
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
NEEDS = @sh packaging/deps.sh --check
# Every build directory is configured afresh by every target that builds in
# it (cmake --fresh: no setting left in the cache by an earlier run), with
# each option said; our own builds treat every warning as an error, a plain
# `cmake` does not.
OPTIONS = -DHRI_WERROR=ON -DHRI_SCREENSHOTS=OFF -DHRI_SANITIZE=OFF -DHRI_FUZZ=OFF -DHRI_STATIC=OFF
CONFIGURE = cmake --fresh -S . -B $(BUILD) $(OPTIONS) $(CMAKE_FLAGS)

.PHONY: all deps build build-all test demo bench clean install package package-check fuzz sanitize soak \
        clang-release build-configs fresh-check hwtest format format-check

all: build

# The Debian packages of the steps in DEPS installed (as root, apt-get
# update first) or, for another user, the commands to run named.
DEPS ?= test
deps:
	@sh packaging/deps.sh $(DEPS)

# The programs only: what the demo needs.
build:
	$(NEEDS) build
	$(CONFIGURE) -DHRI_BUILD_TESTS=OFF -DHRI_BUILD_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS)

# The programs, the tests and the benchmarks.
build-all:
	$(NEEDS) test
	$(CONFIGURE) -DHRI_BUILD_TESTS=ON -DHRI_BUILD_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)

test: build-all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	@sh tools/demo.sh $(BUILD)

bench: build-all
	@for b in $(BUILD)/bin/*_bench; do echo "== $$b"; $$b || exit 1; done

# make install [PREFIX=/usr/local] [DESTDIR=/tmp/stage]
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

# The Debian package, built from debian/ with dpkg-buildpackage in a copy of
# the source tree: $(BUILD)/deb/hri_<version>_<arch>.deb, checked with lintian.
package:
	$(NEEDS) package
	HRI_WERROR=ON sh packaging/build_deb.sh $(BUILD)/deb

# PACKAGE_BUILT=DIR: package-check, autopkgtest and reproducible take the
# package an earlier step left in DIR instead of building it again (CI: the
# one the test suite built and checked, $(BUILD)/test-deb).
DEB_DIR = $(or $(PACKAGE_BUILT),$(BUILD)/deb)
DEB_BUILT = $(if $(PACKAGE_BUILT),,package)

# That package's contents and Depends checked, then installed with apt on
# this machine, run and removed again (root).
package-check: $(DEB_BUILT)
	sh packaging/install_check.sh $(DEB_DIR)

# The programs and the test suite cross-built for each of CROSS_ARCHS with
# Debian's cross toolchains, the tests run under qemu-user (i386 on the
# kernel itself); the toolchains, the target's libraries and qemu-user:
# `sh packaging/package_deps.sh cross` (as root).
CROSS_ARCHS ?= arm64 i386 s390x
CROSS_BUILD ?= build-cross
.PHONY: cross-check cross-package autopkgtest reproducible
PACKAGE_NEEDS = @sh packaging/package_deps.sh --check
cross-check:
	$(PACKAGE_NEEDS) cross $(CROSS_ARCHS)
	JOBS=$(JOBS) sh packaging/cross_check.sh $(CROSS_BUILD) $(CROSS_ARCHS)

# The Debian package cross-built for each of CROSS_ARCHS, as Debian's build
# machines do it (dpkg-buildpackage -a ARCH -Pnocheck):
# $(BUILD)/deb-ARCH/hri_<version>_ARCH.deb, checked with lintian.
cross-package:
	$(NEEDS) package
	$(PACKAGE_NEEDS) cross $(CROSS_ARCHS)
	@for arch in $(CROSS_ARCHS); do \
	  JOBS=$(JOBS) HRI_WERROR=ON sh packaging/build_deb.sh $(BUILD)/deb-$$arch $$arch || exit 1; \
	done

# The package's own tests (debian/tests) on the installed package, as
# Debian's CI runs them: autopkgtest's null runner on this machine (root;
# `make deps DEPS=autopkgtest` installs autopkgtest).
autopkgtest: $(DEB_BUILT)
	$(PACKAGE_NEEDS) autopkgtest
	sh packaging/autopkgtest_check.sh $(DEB_DIR)

# The package built twice, in two build paths at two times: the .deb files
# must be the same byte for byte (`sh packaging/package_deps.sh reproducible`);
# with PACKAGE_BUILT, that package is the first of the two.
reproducible:
	$(NEEDS) package
	$(PACKAGE_NEEDS) reproducible
	JOBS=$(JOBS) sh packaging/repro_check.sh $(BUILD)/repro $(PACKAGE_BUILT)

# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# (but the Debian package's build, label deb, which runs none of its programs).
SANITIZE_BUILD ?= build-sanitize
sanitize:
	$(NEEDS) test
	cmake --fresh -S . -B $(SANITIZE_BUILD) $(OPTIONS) -DHRI_SANITIZE=ON -DHRI_BUILD_TESTS=ON \
	  -DHRI_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1; \
	  found() { grep -cE "ERROR: (Address|Leak)Sanitizer|runtime error:" Testing/Temporary/LastTest.log; }; \
	  ctest --output-on-failure -j $(JOBS) -LE deb; status=$$?; findings=$$(found); \
	  ctest -C soak -L soak --output-on-failure -j 2 || status=1; \
	  findings=$$((findings + $$(found))); \
	  echo "== sanitizer findings: $$findings"; \
	  [ $$status = 0 ] && [ $$findings = 0 ]

# hri-rotctld's lock-out proof at its full length: a client that polls once
# a second keeps its connection for a minute while another local user holds
# a login's worth of connections sending empty lines, and while ten clients
# flood and never read (the ordinary suite runs it for 15 s).
soak: build-all
	cd $(BUILD) && ctest -C soak -L soak --output-on-failure -j 2

# libFuzzer targets (clang), FUZZ_SECONDS each, JOBS at a time.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 30
fuzz:
	$(NEEDS) build fuzz
	cmake --fresh -S . -B $(FUZZ_BUILD) $(OPTIONS) -DHRI_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	JOBS=$(JOBS) sh fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The whole suite built with clang in Release.
CLANG_BUILD ?= build-clang
clang-release:
	$(NEEDS) test clang
	cmake --fresh -S . -B $(CLANG_BUILD) $(OPTIONS) -DHRI_BUILD_TESTS=ON -DHRI_BUILD_BENCH=ON \
	  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DCMAKE_BUILD_TYPE=Release
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS) -LE package

# Every build type, and Debian's build flags, built with GCC warning-free
# (BUILD_CONFIGS names some of them: debug release relwithdebinfo debian).
BUILD_CONFIGS ?=
build-configs:
	$(NEEDS) test
	sh packaging/build_configs.sh build-configs $(BUILD_CONFIGS)

# The README's two commands on a pristine Debian 12 root (mmdebstrap), as root.
fresh-check:
	$(NEEDS) fresh-check
	sh packaging/fresh_check.sh

# As root: the tests pass for any user after another user's run: root's and
# then user nobody's sh ./run test in one tree shared with a group, then
# nobody's own clone built and tested as a package builder would (env -i, no
# HOME, LANG=C), all sharing one fresh /tmp that each must leave empty.
.PHONY: second-user-check
second-user-check:
	$(NEEDS) test
	sh packaging/second_user_check.sh $(BUILD)/second-user-check

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(CLANG_BUILD) $(SCREENSHOT_BUILD) $(CROSS_BUILD) build-configs

# The C and C++ sources formatted with the project's .clang-format, in
# place; format-check (CI) only says which differ.
FORMAT_SOURCES = find src tools tests fuzz bench \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0
format:
	$(NEEDS) format
	@$(FORMAT_SOURCES) | xargs -0 clang-format --style=file -i

format-check:
	$(NEEDS) format
	@$(FORMAT_SOURCES) | xargs -0 clang-format --style=file --dry-run -Werror || \
	  { echo "Sources differ from .clang-format: run make format"; exit 1; }

# The ppdev and ioport back ends on throw-away emulated PCs (QEMU, stock
# Debian kernel, real parport drivers).  See tests/hw/README.md.
hwtest:
	$(NEEDS) build hwtest
	@sh tests/hw/hwtest.sh

# The timing-sensitive pseudo-terminal tests and hri-rotctld's endings on a
# stop signal, 16 copies at once, 10 rounds.
.PHONY: stress
stress: build-all
	@sh tests/stress.sh $(BUILD)

# Every picture the README shows, made from the real programs on the
# simulated interface; needs its own packages, and is built in a directory of
# its own (the shared build/ never has hri-screenshot).  PICTURES lists them
# as SCRIPT:OUTPUT, each run as `sh SCRIPT BUILD_DIR OUTPUT`: the screens in
# docs/screenshots/ (drawn by hri-screenshot), and the port trace in GTKWave.
SCREENSHOT_BUILD ?= build-screenshots
PICTURES = tools/screenshots.sh:docs/screenshots tools/trace-picture.sh:docs/trace-picture.png
.PHONY: screenshots
screenshots:
	$(NEEDS) test screenshots
	cmake --fresh -S . -B $(SCREENSHOT_BUILD) $(OPTIONS) -DHRI_SCREENSHOTS=ON -DHRI_BUILD_TESTS=ON \
	  -DHRI_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(SCREENSHOT_BUILD) -j $(JOBS)
	@for picture in $(PICTURES); do \
	  echo "sh $${picture%%:*} $(SCREENSHOT_BUILD) $${picture#*:}"; \
	  sh "$${picture%%:*}" $(SCREENSHOT_BUILD) "$${picture#*:}" || exit 1; \
	done
