# Zelta: two commands for everyone.
#   make run   install what is missing, build, start Zelta on the demo project
#   make test  install what is missing, build, check the layering, run every test
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=
# A clone in another folder reuses the compiler cache: paths below the
# checkout are hashed relative to it, and the working folder not at all.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= 1

.PHONY: run test setup build bench clean report

setup:
	@bash scripts/setup.sh

build: setup
	@start=$$(date +%s); \
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null && \
	cmake --build $(BUILD) -j $(JOBS) && \
	echo "build time: $$(( $$(date +%s) - start )) s"

run: build
	@bash scripts/run.sh $(BUILD)

test: build
	@start=$$(date +%s); \
	(cd $(BUILD) && ctest --output-on-failure -j $(JOBS)); rc=$$?; \
	echo "test time: $$(( $$(date +%s) - start )) s"; exit $$rc

bench: build
	@cmake --build $(BUILD) -j $(JOBS) --target benches
	cmake --build $(BUILD) --target elf_open_fixture
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b; done

# What the last build cost: compile seconds per target, the slowest files.
report:
	@python3 scripts/build_report.py $(BUILD)

clean:
	rm -rf $(BUILD)
