# Thin wrapper over CMake: `make` builds, `make run` starts the program on the
# demo drive, `make test` builds with sanitizers and runs every test,
# `make install` installs under PREFIX and `make uninstall` removes what it
# installed, `make package` builds a Debian package and `make screenshots`
# makes the README's pictures.
BUILD      ?= build
TEST_BUILD ?= build/sanitize
TOOLS_BUILD ?= build/tools
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
DEMO_C     := $(BUILD)/demo-c
PREFIX     ?= /usr/local
PICTURES   := doc/pictures
# What `make install` installed, one path a line (DESTDIR included), for
# `make uninstall`. CMake's own install_manifest.txt will not do: cpack
# rewrites it with the package's paths under /usr.
INSTALLED  ?= $(BUILD)/installed-files.txt

.PHONY: all build run test bench fuzz install uninstall package screenshots clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DKALVENTOR_TESTS=OFF >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

$(DEMO_C):
	mkdir -p $(DEMO_C)
	cp examples/drive-c/* $(DEMO_C)/

run: build $(DEMO_C)
	KALVENTOR_DRIVE_C=$(abspath $(DEMO_C)) ./$(BUILD)/kalventor

test: build
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKALVENTOR_SANITIZE=ON \
	  -DKALVENTOR_PACKAGE_BUILD=$(abspath $(BUILD)) >/dev/null
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	bench/run
	bench/load
	bench/paste

# DESTDIR, when set, is put in front of PREFIX (for staged installs).
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)
	sed 's|^|$(DESTDIR)|' $(BUILD)/install_manifest.txt >>$(INSTALLED)

# The files, then the program's own directories where they are left empty;
# directories that other programs share (bin/, share/man/man1/) stay.
uninstall:
	cmake -DINSTALLED=$(abspath $(INSTALLED)) -P cmake/uninstall.cmake

package: build
	cd $(BUILD) && cpack -G DEB

# Every picture is made by its key script in tools/screenshot/scenes, played to
# the program over a copy of the demo drive.
screenshots:
	cmake -S . -B $(TOOLS_BUILD) -DCMAKE_BUILD_TYPE=Release -DKALVENTOR_TESTS=OFF -DKALVENTOR_SCREENSHOTS=ON >/dev/null
	cmake --build $(TOOLS_BUILD) -j $(JOBS) --target kalventor-screenshot
	mkdir -p $(PICTURES)
	$(TOOLS_BUILD)/kalventor-screenshot --drive-c examples/drive-c --out $(PICTURES) tools/screenshot/scenes/*.keys

# Each fuzzer runs FUZZ_SECONDS; what they find is left in build/fuzz.
FUZZ_SECONDS ?= 60
FUZZERS      := check_parser key_decoder line_reader name_resolution program_files program_keys
fuzz:
	cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKALVENTOR_SANITIZE=ON -DKALVENTOR_FUZZ=ON >/dev/null
	cmake --build build/fuzz -j $(JOBS) --target $(addsuffix _fuzz,$(FUZZERS))
	cd build/fuzz && for f in $(FUZZERS); do mkdir -p corpus-$$f && \
	  fuzz/$${f}_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=512 corpus-$$f || exit 1; done

clean:
	rm -rf $(BUILD)
