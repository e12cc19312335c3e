# The two commands of the README: `make run` and `make test`. Everything else is a convenience.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release

.PHONY: all configure build run test bench clean

all: build

configure:
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run:
	@scripts/deps run
	@$(MAKE) --no-print-directory build
	$(BUILD)/yulereel $(ARGS)

test:
	@scripts/deps test
	@$(MAKE) --no-print-directory build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench:
	@scripts/deps run
	@$(MAKE) --no-print-directory build
	@cmake --build $(BUILD) -j $(JOBS) --target yulereel-bench
	$(BUILD)/bench/yulereel-bench

clean:
	rm -rf $(BUILD)
