# Thin driver around CMake. See README.md.
BUILD      ?= build
JOBS       ?= $(shell nproc)
VST3_DIR   ?= $(HOME)/.vst3
CMAKE_ARGS ?=

# Debian packages the build and the tests need.
PACKAGES := cmake g++ make pkg-config binutils libgtest-dev libgmock-dev libbenchmark-dev \
            libxcb1-dev libpng-dev zlib1g-dev valgrind xvfb

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps configure build demo check bench install uninstall clean

all: build

deps:
	@missing=""; for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) >/dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

demo: deps build
	$(BUILD)/tavrel-render --list $(BUILD)/Tavrel.vst3

check: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVRA_WERROR=ON $(CMAKE_ARGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: deps build
	$(BUILD)/bench/tavrel-bench

install: build
	mkdir -p "$(VST3_DIR)"
	rm -rf "$(VST3_DIR)/Tavrel.vst3"
	cp -r $(BUILD)/Tavrel.vst3 "$(VST3_DIR)/"
	@echo "Installed $(VST3_DIR)/Tavrel.vst3"

uninstall:
	rm -rf "$(VST3_DIR)/Tavrel.vst3"

clean:
	rm -rf $(BUILD)
