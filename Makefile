# Convenience entry points: `make run` starts the game, `make test` runs every test.
# Each installs the Debian packages it needs when they are missing.

BUILD ?= build
JOBS ?= $(shell nproc)

BUILD_DEBS := cmake g++ make qt6-base-dev qt6-qpa-plugins libgl-dev fonts-comic-neue fonts-liberation2
TEST_DEBS := $(BUILD_DEBS) python3 xvfb xauth xdotool imagemagick x11-utils libbenchmark-dev bc

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Installs the packages given in $(1) that are not installed yet.
define need
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y $$missing; \
	fi
endef

.PHONY: run test build deps test-deps pictures bench clean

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

bench: test-deps build
	bench/run_all.sh $(BUILD)

clean:
	rm -rf $(BUILD)
