# Thin wrapper over CMake. `make` builds every module in both flavours,
# `make test` runs every test (in the sanitizer tree too), `make demo` runs
# the main job, `make dist` builds the Octave package archive, `make fuzz`
# runs a long fuzz under the sanitizers.
BUILD ?= build
# Second tree: MATLAB flavour, stand-in host and tests under ASan and UBSan.
ASAN_BUILD ?= $(BUILD)/asan
JOBS ?= $(shell nproc)
FUZZ_CALLS ?= 1000000
FUZZ_SEED ?= $(shell date +%s)

.PHONY: all build asan test fuzz demo doc-figures dist bench deps clean

all: build

deps:
	@bash tools/install_deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

$(ASAN_BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Release -DTOOLBOX_SANITIZE=ON

asan: deps $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test: build asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# FUZZ_CALLS random calls (default a million) with seed FUZZ_SEED.
fuzz: asan
	cd $(ASAN_BUILD) && TOOLBOX_FUZZ_CALLS=$(FUZZ_CALLS) TOOLBOX_FUZZ_SEED=$(FUZZ_SEED) \
	  ctest -R '^toolbox_fuzz$$' --output-on-failure --verbose --timeout 86400

# make demo EDGES=links.txt NODES=positions.txt runs it on your own network;
# OPTIONS="base=0 nodes=distances" passes options; figures go to $(BUILD)/demo.
# The build before it is quiet (its output in $(BUILD)/build.log, shown
# only when it fails), so that the report is what the demo prints.
demo: deps
	@bash tools/quiet_build.sh $(BUILD) $(JOBS)
	@bash tools/run_demo.sh $(BUILD) $(if $(EDGES)$(NODES),"$(EDGES)" "$(NODES)") $(OPTIONS)

# The demo's figures at a small size under doc/, shown in the README.
doc-figures: deps
	@bash tools/quiet_build.sh $(BUILD) $(JOBS)
	@bash tools/run_demo.sh $(BUILD) figures=$(CURDIR)/doc figurewidth=640

dist: build
	@bash tools/make_dist.sh $(BUILD)

bench: build
	@for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done; true

clean:
	rm -rf $(BUILD)
