# Thin wrapper over CMake. `make` builds every module in both flavours,
# `make test` runs every test, `make demo` runs the main job, `make dist`
# builds the Octave package archive.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all build test demo dist bench deps clean

all: build

deps:
	@bash tools/install_deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# make demo EDGES=links.txt NODES=positions.txt runs it on your own network.
demo: build
	@bash tools/run_demo.sh $(BUILD) $(if $(EDGES),"$(EDGES)" "$(NODES)")

dist: build
	@bash tools/make_dist.sh $(BUILD)

bench: build
	@for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done; true

clean:
	rm -rf $(BUILD)
