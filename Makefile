# The two commands of the README: `make run` and `make test`. Everything else is a convenience.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all configure build run test bench install deb clean web web-test bench-web windows windows-check
WEB_BUILD ?= build-web
# Debian's Emscripten finds its JavaScript helpers only through Debian's Node.js module folder.
EMENV = env NODE_PATH=/usr/share/nodejs$${NODE_PATH:+:$$NODE_PATH} EMCC_SKIP_SANITY_CHECK=1 $$([ -x /usr/bin/python3 ] && echo EMSDK_PYTHON=/usr/bin/python3)
WIN_BUILD ?= build-win

all: build

configure:
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run:
	@scripts/deps run
	@$(MAKE) --no-print-directory build
	$(BUILD)/yulereel $(ARGS)

# The native tests first; then the WebAssembly capture's frames against the native ones, its
# vector kernels against its plain code (tests/web/kernels.cpp), the site's notices against what
# its link took in, the library script's lock and the deb-src entries the library scripts derive
# from the machine's apt sources; then
# the Windows checks, when the cross compiler and Wine are here (YULEREEL_WINDOWS_CHECK=0
# leaves them to a later step, as .ci/run does).
test:
	@scripts/deps test
	@$(MAKE) --no-print-directory build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory web
	tests/web/compare-frames $(BUILD) $(WEB_BUILD)
	node --no-experimental-fetch $(WEB_BUILD)/yulereel-web-kernels.js
	tests/notices/check web $(WEB_BUILD)
	tests/cache-lock web
	tests/debian-sources
	@if [ "$${YULEREEL_WINDOWS_CHECK:-1}" = 0 ]; then echo "make test: Windows checks left out (YULEREEL_WINDOWS_CHECK=0)"; \
	else BUILD=$(BUILD) WIN_BUILD=$(WIN_BUILD) JOBS=$(JOBS) tests/windows/check --if-present; fi

# The Windows build, cross-compiled: $(WIN_BUILD)/yulereel-windows.zip, and beside it the source
# archive of the commit it was built from. The libraries are built
# once by scripts/windows-deps into a cache outside the tree (it prints where, as scripts/web-deps
# does); assetc runs on this machine.
# Libraries rebuilt since the last configure: configure afresh, as CMake keeps what pkg-config said.
windows:
	@scripts/deps windows
	@JOBS=$(JOBS) scripts/windows-deps >/dev/null
	@$(MAKE) --no-print-directory configure
	@cmake --build $(BUILD) -j $(JOBS) --target assetc
	@if [ -e $(WIN_BUILD)/CMakeCache.txt ] && [ -n "$$(find "$$(scripts/windows-deps --print-prefix)" -maxdepth 1 \
	  -name '.built-*' -newer $(WIN_BUILD)/CMakeCache.txt)" ]; then rm $(WIN_BUILD)/CMakeCache.txt; fi
	@cmake -S . -B $(WIN_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake \
	  -DYULEREEL_WINDOWS_PREFIX=$$(scripts/windows-deps --print-prefix) \
	  -DYULEREEL_ASSETC=$(abspath $(BUILD))/assetc -DYULEREEL_TESTS=OFF -DYULEREEL_BENCH=OFF >/dev/null
	@SOURCE_DATE_EPOCH=$$(scripts/source-info | cut -d' ' -f2) cmake --build $(WIN_BUILD) -j $(JOBS)
	@scripts/source-archive $(WIN_BUILD)/yulereel-source.tar.gz
	@ls -l $(WIN_BUILD)/yulereel-windows.zip $(WIN_BUILD)/yulereel-source.tar.gz

# The Windows checks under Wine (they run `make build` and `make windows` first).
windows-check:
	@BUILD=$(BUILD) WIN_BUILD=$(WIN_BUILD) JOBS=$(JOBS) tests/windows/check

# The show as a static site in $(WEB_BUILD)/site (with its notices and the source archive of its
# commit), and the capture tool for Node.js beside it.
web:
	@scripts/deps web
	@$(MAKE) --no-print-directory configure
	@cmake --build $(BUILD) -j $(JOBS) --target assetc
	@deps=$$(JOBS=$(JOBS) scripts/web-deps) && $(EMENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DYULEREEL_WEB_DEPS="$$deps" -DYULEREEL_ASSETC="$(abspath $(BUILD))/assetc" \
	  -DYULEREEL_TESTS=OFF -DYULEREEL_BENCH=OFF >/dev/null
	@SOURCE_DATE_EPOCH=$$(scripts/source-info | cut -d' ' -f2) $(EMENV) cmake --build $(WEB_BUILD) -j $(JOBS)
	@scripts/source-archive $(WEB_BUILD)/site/yulereel-source.tar.gz

# Both web tests: the capture tool's frames against the native ones, and the site in Chromium.
web-test: build web
	tests/web/compare-frames $(BUILD) $(WEB_BUILD)
	tests/web/browser-test $(BUILD) $(WEB_BUILD)

# The show's per-frame work in WebAssembly under Node.js against the native build's.
bench-web: build web
	bench/web-ratio $(BUILD) $(WEB_BUILD)

bench:
	@scripts/deps run
	@$(MAKE) --no-print-directory build
	@cmake --build $(BUILD) -j $(JOBS) --target yulereel-bench
	$(BUILD)/bench/yulereel-bench

# The programs, desktop entry, icons, AppStream metadata and man pages under $(DESTDIR)$(PREFIX).
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# A Debian package of the show in build-deb/: apt install ./build-deb/yulereel_*.deb
deb:
	@scripts/deps deb
	scripts/deb

clean:
	rm -rf $(BUILD) build-deb $(WEB_BUILD) $(WIN_BUILD)
