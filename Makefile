# Thin front of the CMake build.  `make test` and `make demo` are all a new
# user needs: they install the Debian packages the build needs (as root) or
# say the one command to run.
BUILD ?= build
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

DEB_PACKAGES := cmake make g++ pkg-config libncurses-dev libgtest-dev libgmock-dev \
                libbenchmark-dev libvterm-dev libhamlib-utils strace locales sigrok-cli gtkwave

.PHONY: all build deps configure test demo bench clean install package package-check fuzz sanitize

all: build

deps:
	@missing=""; \
	for p in $(DEB_PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing || exit 1; \
	  else \
	    echo "These Debian packages are needed. Run:"; \
	    echo "  sudo apt-get update && sudo apt-get install -y$$missing"; \
	    exit 1; \
	  fi; \
	fi

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	@sh tools/demo.sh $(BUILD)

bench: build
	@for b in $(BUILD)/bin/*_bench; do echo "== $$b"; $$b || exit 1; done

# make install [PREFIX=/usr/local] [DESTDIR=/tmp/stage]
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

# A Debian package (build/hri_<version>_<arch>.deb) made with CPack.
package: build
	cd $(BUILD) && cpack -G DEB

# Installs that package with apt on this machine, runs it, removes it (root).
package-check: package
	sh packaging/install_check.sh $(BUILD)

# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
SANITIZE_BUILD ?= build-sanitize
sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DHRI_SANITIZE=ON -DHRI_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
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
fuzz: deps
	@command -v clang++ >/dev/null || { \
	  if [ "$$(id -u)" = 0 ]; then apt-get install -y --no-install-recommends clang libclang-rt-14-dev; \
	  else echo "Run: sudo apt-get install -y clang libclang-rt-14-dev"; exit 1; fi; }
	cmake -S . -B $(FUZZ_BUILD) -DHRI_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	sh fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)

# The ppdev and ioport back ends on throw-away emulated PCs (QEMU, stock
# Debian kernel, real parport drivers); installs what it needs as root.
# See tests/hw/README.md.
.PHONY: hwtest
hwtest: deps
	@sh tests/hw/hwtest.sh

# The timing-sensitive pseudo-terminal tests, 16 copies at once, 10 rounds.
.PHONY: stress
stress: build
	@sh tests/stress.sh $(BUILD)

# The pictures of the programs' screens in docs/screenshots/, drawn from the
# real programs on the simulated interface; needs its own packages.
SCREENSHOT_PACKAGES := libfreetype-dev libpng-dev fonts-dejavu-core
.PHONY: screenshots
screenshots: build
	@$(MAKE) deps DEB_PACKAGES="$(SCREENSHOT_PACKAGES)"
	cmake -S . -B $(BUILD) -DHRI_SCREENSHOTS=ON
	cmake --build $(BUILD) -j $(JOBS) --target hri-screenshot
	sh tools/screenshots.sh $(BUILD) docs/screenshots
