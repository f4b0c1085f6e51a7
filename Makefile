# Thin front of the CMake build.  `sh ./run demo` and `sh ./run test` (the
# README's two commands) install `make` and the rest, then run `make demo`
# and `make test`; each target here installs the Debian packages it needs
# (as root) or says the one command to run (packaging/deps.sh).
BUILD ?= build
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# Our own builds treat every warning as an error; a plain `cmake` does not.
CONFIGURE = cmake -S . -B $(BUILD) -DHRI_WERROR=ON $(CMAKE_FLAGS)

.PHONY: all deps build build-all test demo bench clean install package package-check fuzz sanitize \
        clang-release build-configs fresh-check hwtest

all: build

# Everything the build and the tests need, installed (root) or named.
deps:
	@sh packaging/deps.sh test

# The programs only (what the demo needs); a build/ that already has the tests
# keeps them.
build:
	@sh packaging/deps.sh build
	@[ -f $(BUILD)/CMakeCache.txt ] || $(CONFIGURE) -DHRI_BUILD_TESTS=OFF -DHRI_BUILD_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS)

# The programs, the tests and the benchmarks.
build-all:
	@sh packaging/deps.sh test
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
	@sh packaging/deps.sh package
	HRI_WERROR=ON sh packaging/build_deb.sh $(BUILD)/deb

# That package's contents and Depends checked, then installed with apt on
# this machine, run and removed again (root).
package-check: package
	sh packaging/install_check.sh $(BUILD)/deb

# The programs and the test suite cross-built for each of CROSS_ARCHS with
# Debian's cross toolchains, the tests run under qemu-user (i386 on the
# kernel itself); the toolchains, the target's libraries and qemu-user:
# `sh packaging/package_deps.sh cross` (as root).
CROSS_ARCHS ?= arm64 i386 s390x
CROSS_BUILD ?= build-cross
.PHONY: cross-check cross-package autopkgtest reproducible
cross-check:
	JOBS=$(JOBS) sh packaging/cross_check.sh $(CROSS_BUILD) $(CROSS_ARCHS)

# The Debian package cross-built for each of CROSS_ARCHS, as Debian's build
# machines do it (dpkg-buildpackage -a ARCH -Pnocheck):
# $(BUILD)/deb-ARCH/hri_<version>_ARCH.deb, checked with lintian.
cross-package:
	@for arch in $(CROSS_ARCHS); do \
	  JOBS=$(JOBS) HRI_WERROR=ON sh packaging/build_deb.sh $(BUILD)/deb-$$arch $$arch || exit 1; \
	done

# The package's own tests (debian/tests) on the installed package, as
# Debian's CI runs them: autopkgtest's null runner on this machine (root;
# `sh packaging/package_deps.sh autopkgtest` installs autopkgtest).
autopkgtest: package
	sh packaging/autopkgtest_check.sh $(BUILD)/deb

# The package built twice, in two build paths at two times: the .deb files
# must be the same byte for byte (`sh packaging/package_deps.sh reproducible`).
reproducible:
	JOBS=$(JOBS) sh packaging/repro_check.sh $(BUILD)/repro

# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
SANITIZE_BUILD ?= build-sanitize
sanitize:
	@sh packaging/deps.sh test
	cmake -S . -B $(SANITIZE_BUILD) -DHRI_WERROR=ON -DHRI_SANITIZE=ON -DHRI_BUILD_BENCH=OFF \
	  -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS); \
	  status=$$?; \
	  findings=$$(grep -cE "ERROR: (Address|Leak)Sanitizer|runtime error:" Testing/Temporary/LastTest.log); \
	  echo "== sanitizer findings: $$findings"; \
	  [ $$status = 0 ] && [ $$findings = 0 ]

# libFuzzer targets (clang), FUZZ_SECONDS each.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 30
fuzz:
	@sh packaging/deps.sh build fuzz
	cmake -S . -B $(FUZZ_BUILD) -DHRI_WERROR=ON -DHRI_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	sh fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The whole suite built with clang in Release.
CLANG_BUILD ?= build-clang
clang-release:
	@sh packaging/deps.sh test clang
	cmake -S . -B $(CLANG_BUILD) -DHRI_WERROR=ON -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_BUILD_TYPE=Release
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS) -LE package

# Every build type, and Debian's build flags, built with GCC warning-free.
build-configs:
	@sh packaging/deps.sh test
	sh packaging/build_configs.sh build-configs

# The README's two commands on a pristine Debian 12 root (mmdebstrap), as root.
fresh-check:
	@sh packaging/deps.sh fresh-check
	sh packaging/fresh_check.sh

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(CLANG_BUILD) $(CROSS_BUILD) build-configs

# The ppdev and ioport back ends on throw-away emulated PCs (QEMU, stock
# Debian kernel, real parport drivers); installs what it needs as root.
# See tests/hw/README.md.
hwtest:
	@sh packaging/deps.sh build
	@sh tests/hw/hwtest.sh

# The timing-sensitive pseudo-terminal tests and hri-rotctld's endings on a
# stop signal, 16 copies at once, 10 rounds.
.PHONY: stress
stress: build-all
	@sh tests/stress.sh $(BUILD)

# The pictures of the programs' screens in docs/screenshots/, drawn from the
# real programs on the simulated interface; needs its own packages.
.PHONY: screenshots
screenshots: build-all
	@sh packaging/deps.sh screenshots
	cmake -S . -B $(BUILD) -DHRI_SCREENSHOTS=ON
	cmake --build $(BUILD) -j $(JOBS) --target hri-screenshot
	sh tools/screenshots.sh $(BUILD) docs/screenshots
