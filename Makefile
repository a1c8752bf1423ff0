# Convenience entry points: `make run` starts the game, `make test` runs every test.
# Each installs the Debian packages it needs when they are missing.

BUILD ?= build
JOBS ?= $(shell nproc)

BUILD_DEBS := cmake g++ make pkg-config qt6-base-dev qt6-qpa-plugins libgl-dev libxcb1-dev libjpeg62-turbo-dev libpng-dev \
              libseccomp-dev libheif-dev libde265-dev libdav1d-dev libaom3 libwebp-dev libtiff-dev libjxl-dev liblcms2-dev \
              fonts-comic-neue fonts-liberation2
TEST_DEBS := $(BUILD_DEBS) python3 xvfb xauth xdotool imagemagick x11-utils libbenchmark-dev bc desktop-file-utils appstream \
             weston qt6-wayland dpkg-dev file openbox binutils libheif-examples webp libtiff-tools libjxl-tools time \
             lintian man-db

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Installs the packages given in $(1) that are not installed yet.
define need
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update && $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	fi
endef

.PHONY: run test build deps test-deps pictures screenshots bench clean

run: deps build
	./$(BUILD)/tavelo

test: test-deps build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

deps:
	$(call need,$(BUILD_DEBS))

test-deps:
	$(call need,$(TEST_DEBS))

# Redraws the built-in pictures into assets/ (needs ImageMagick).
pictures: deps
	$(call need,imagemagick)
	tools/make_pictures.sh

# Redraws the screenshots in docs/ from the built game under Xvfb (Openbox draws the frames).
SCREENSHOT_DEBS := $(TEST_DEBS) openbox

screenshots: build
	$(call need,$(SCREENSHOT_DEBS))
	tools/screenshots.py $(BUILD)

# The benchmarks' own: the screen watcher's X libraries, and feh to measure the game against.
BENCH_DEBS := $(TEST_DEBS) libxcb-damage0-dev libxcb-shm0-dev feh

bench:
	$(call need,$(BENCH_DEBS))
	$(MAKE) build
	bench/run_all.sh $(BUILD)

clean:
	rm -rf $(BUILD)

# ---- Sanitizers, fuzzing, the Debian package -------------------------------------------
# `make sanitize` builds the whole test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ and runs it; `make fuzz` builds the picture
# fuzzer with clang in build-fuzz/ and runs it for FUZZ_SECONDS; `make package` builds
# the .deb in $(BUILD)/.

SANITIZE_DEBS := $(TEST_DEBS)
FUZZ_DEBS := $(BUILD_DEBS) clang-14 libclang-rt-14-dev imagemagick libheif-examples webp libtiff-tools libjxl-tools
PACKAGE_DEBS := $(BUILD_DEBS) dpkg-dev file
FUZZ_SECONDS ?= 600

.PHONY: sanitize fuzz package

sanitize:
	$(call need,$(SANITIZE_DEBS))
	JOBS=$(JOBS) .ci/sanitize

fuzz:
	$(call need,$(FUZZ_DEBS))
	FUZZ_SECONDS=$(FUZZ_SECONDS) tests/fuzz/run_fuzz.sh

package: deps build
	$(call need,$(PACKAGE_DEBS))
	cd $(BUILD) && cpack -G DEB
