# Thin driver around CMake. See README.md.
BUILD      ?= build
JOBS       ?= $(shell nproc)
VST3_DIR   ?= $(HOME)/.vst3
LV2_DIR    ?= $(HOME)/.lv2
# Where CLAP hosts look for modules per user (the system folder is /usr/lib/clap).
CLAP_DIR   ?= $(HOME)/.clap
PREFIX     ?= $(HOME)/.local
BINDIR     ?= $(PREFIX)/bin
MANDIR     ?= $(PREFIX)/share/man/man1
# The root of the preset folders hosts read; the bank goes into $(PRESET_DIR)/Orvalle/<class>/.
# System-wide: PRESET_DIR=/usr/local/share/vst3/presets (as root).
PRESET_DIR ?= $(HOME)/.vst3/presets
CMAKE_ARGS ?=

# Debian packages the build and the tests need.
PACKAGES := cmake g++ make pkg-config binutils libgtest-dev libgmock-dev libbenchmark-dev \
            libxcb1-dev libxcb-xtest0-dev libpng-dev zlib1g-dev valgrind xvfb libsndfile1-dev \
            libsamplerate0-dev libcairo2-dev fonts-dejavu-core lv2-dev

# What `make fuzz` needs besides: clang with libFuzzer and the sanitizer runtimes.
FUZZ_PACKAGES := clang libclang-rt-14-dev
FUZZ_TIME     ?= 60
FUZZ_TARGETS  := state_load clap_state_load read_all param_string preset_read

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps fuzz-deps format-deps configure build demo check check-asan check-tsan fuzz bench bench-instructions install uninstall clean art format format-check

all: build

deps:
	@missing=""; for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi

fuzz-deps: deps
	@missing=""; for p in $(FUZZ_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi

# What `make format` and `make format-check` need: clang-format, with the style in .clang-format.
FORMAT_PACKAGES := clang-format
FORMAT_FILES = $(shell git ls-files '*.h' '*.cpp' 2>/dev/null || find . -path ./$(BUILD) -prune -o \( -name '*.h' -o -name '*.cpp' \) -print)

format-deps:
	@missing=""; for p in $(FORMAT_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi

# Rewrites every C++ file in the style of .clang-format (layout only).
format: format-deps
	clang-format -i --style=file $(FORMAT_FILES)

# Lists each file whose layout differs from .clang-format and fails if there is one.
format-check: format-deps
	@clang-format --dry-run --Werror --style=file $(FORMAT_FILES) && echo "format-check: every C++ file follows .clang-format"

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) >/dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The built-in demo signal through each factory program of "Tavrel", into $(BUILD)/demo/.
# Builds only the bundle and the renderer, not the tests.
demo: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target Tavrel tavrel-render
	@$(BUILD)/tavrel-render --list $(BUILD)/Tavrel.vst3
	@mkdir -p $(BUILD)/demo
	@progs=$$($(BUILD)/tavrel-render --programs --bundle $(BUILD)/Tavrel.vst3) || exit 1; \
	echo "Rendering the demo through each program:"; \
	echo "$$progs" | while read -r i name; do \
	  f="$(BUILD)/demo/$$i-$$(echo "$$name" | tr 'A-Z ' 'a-z-').wav"; \
	  out=$$($(BUILD)/tavrel-render --bundle $(BUILD)/Tavrel.vst3 --class Tavrel --program "$$i" --force --demo "$$f") || exit 1; \
	  echo "  $$name: $$(echo "$$out" | sed -n 's/^output //p')"; \
	done
	@echo "The renders are in $(abspath $(BUILD))/demo/"

check: deps format-check
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVRA_WERROR=ON $(CMAKE_ARGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite under AddressSanitizer + UndefinedBehaviorSanitizer, and under ThreadSanitizer.
check-asan: deps
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DKELVRA_BENCH=OFF -DKELVRA_SANITIZE=address,undefined $(CMAKE_ARGS) >/dev/null
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

check-tsan: deps
	cmake -S . -B $(BUILD)-tsan -DCMAKE_BUILD_TYPE=Debug -DKELVRA_BENCH=OFF -DKELVRA_SANITIZE=thread $(CMAKE_ARGS) >/dev/null
	cmake --build $(BUILD)-tsan -j $(JOBS)
	cd $(BUILD)-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --output-on-failure -j $(JOBS)

# Each libFuzzer target for FUZZ_TIME seconds, from the committed seeds (fuzz/corpus/<target>)
# into a scratch corpus; a crash leaves its input in $(BUILD)-fuzz/artifacts and fails.
# preset_read also starts from the generated preset bank, $(BUILD)/presets.
fuzz: fuzz-deps
	$(MAKE) --no-print-directory configure BUILD=$(BUILD) CMAKE_ARGS="$(CMAKE_ARGS)"
	cmake --build $(BUILD) -j $(JOBS) --target presets
	cmake -S fuzz -B $(BUILD)-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	@mkdir -p $(BUILD)-fuzz/artifacts
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(BUILD)-fuzz/corpus/$$t; \
	  extra=""; [ $$t != preset_read ] || extra=$(BUILD)/presets; \
	  echo "fuzz $$t: $(FUZZ_TIME) s"; \
	  $(BUILD)-fuzz/fuzz_$$t -max_total_time=$(FUZZ_TIME) -print_final_stats=1 -rss_limit_mb=4096 \
	    -artifact_prefix=$(BUILD)-fuzz/artifacts/$$t- $(BUILD)-fuzz/corpus/$$t fuzz/corpus/$$t $$extra \
	    > $(BUILD)-fuzz/$$t.log 2>&1 || { tail -60 $(BUILD)-fuzz/$$t.log; exit 1; }; \
	  grep -E '^Done|stat::number_of_executed_units|stat::average_exec_per_sec' $(BUILD)-fuzz/$$t.log; \
	done

bench: deps build
	$(BUILD)/bench/tavrel-bench
	$(BUILD)/bench/tavrel-module-bench

# Callgrind instructions per host frame of the plate and of the module (bench/README.md).
bench-instructions: deps build
	bench/instructions.sh $(BUILD)

# Under `sudo make install` the build runs as the user who called sudo, so build/ stays theirs.
AS_USER := $(if $(and $(SUDO_USER),$(filter 0,$(shell id -u))),sudo -u $(SUDO_USER) -H,)

# The VST 3 and LV2 bundles without their debug information (the unstripped ones stay in
# $(BUILD)/), the renderer with its man page into $(PREFIX), and the preset bank into
# $(PRESET_DIR)/Orvalle beside the user's own presets (tools/install-presets.sh keeps them apart).
install: deps
	$(AS_USER) $(MAKE) --no-print-directory configure BUILD=$(BUILD) CMAKE_ARGS="$(CMAKE_ARGS)"
	$(AS_USER) cmake --build $(BUILD) -j $(JOBS) --target Tavrel TavrelCLAP tavrel-render presets TavrelLV2 TavrelLV2UI lv2turtle
	mkdir -p "$(VST3_DIR)" "$(CLAP_DIR)" "$(LV2_DIR)" "$(BINDIR)" "$(MANDIR)"
	rm -rf "$(VST3_DIR)/Tavrel.vst3" "$(LV2_DIR)/Tavrel.lv2"
	cp -r $(BUILD)/Tavrel.vst3 "$(VST3_DIR)/"
	strip --strip-unneeded "$(VST3_DIR)/Tavrel.vst3/Contents/x86_64-linux/Tavrel.so"
	install -m 755 $(BUILD)/Tavrel.clap "$(CLAP_DIR)/.Tavrel.clap.new"
	strip --strip-unneeded "$(CLAP_DIR)/.Tavrel.clap.new"
	mv -f "$(CLAP_DIR)/.Tavrel.clap.new" "$(CLAP_DIR)/Tavrel.clap"
	cp -r $(BUILD)/Tavrel.lv2 "$(LV2_DIR)/"
	for so in "$(LV2_DIR)"/Tavrel.lv2/*.so; do strip --strip-unneeded "$$so"; done
	install -m 755 -s $(BUILD)/tavrel-render "$(BINDIR)/tavrel-render"
	install -m 644 tools/tavrel-render/tavrel-render.1 "$(MANDIR)/tavrel-render.1"
	bash tools/install-presets.sh install $(BUILD)/presets "$(PRESET_DIR)/Orvalle"
	@echo "Installed $(VST3_DIR)/Tavrel.vst3, $(CLAP_DIR)/Tavrel.clap, $(LV2_DIR)/Tavrel.lv2, $(BINDIR)/tavrel-render and its man page, and the presets in $(PRESET_DIR)/Orvalle"

uninstall:
	rm -rf "$(VST3_DIR)/Tavrel.vst3" "$(LV2_DIR)/Tavrel.lv2"
	rm -f "$(CLAP_DIR)/Tavrel.clap"
	rm -f "$(BINDIR)/tavrel-render" "$(MANDIR)/tavrel-render.1"
	bash tools/install-presets.sh uninstall "$(PRESET_DIR)/Orvalle"

# Redraws the editor's art into plugins/reverb/tavrel/editor/art/ (committed; the module build needs
# neither Cairo nor fonts). The generator is a project of its own under tools/artgen/.
ART_PACKAGES := cmake g++ pkg-config libcairo2-dev libfreetype-dev libpng-dev zlib1g-dev fonts-dejavu-core

art:
	@missing=""; for p in $(ART_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi
	cmake -S tools/artgen -B $(BUILD)/artgen -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD)/artgen -j $(JOBS)
	$(BUILD)/artgen/tavrel-artgen plugins/reverb/tavrel/editor/art

clean:
	rm -rf $(BUILD)
