# make test: install what is missing, configure, build, run every test.
# make run: the same up to the build, of the programs alone, then Pandrel against the local stand-in
# service (scripts/run).
# make bench: build and run the benchmarks (Release).
BUILD ?= build
WERROR ?= OFF
SANITIZE ?= OFF
FUZZ ?= OFF
COMPILER ?=
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

CMAKE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DPANDREL_WERROR=$(WERROR) -DPANDREL_SANITIZE=$(SANITIZE) \
	-DPANDREL_FUZZ=$(FUZZ) $(if $(COMPILER),-DCMAKE_CXX_COMPILER=$(COMPILER))

.PHONY: deps configure build programs test run bench clean format

# The build is what the desktop runs (the service's activation file names its program), and the
# compiler cache feeds it: writable by the user alone, whatever the umask make was started with.
UMASK = umask 022 &&

deps:
	@scripts/install-deps

configure: deps
	@$(UMASK) cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@$(UMASK) cmake --build $(BUILD) -j $(JOBS)

# What make run starts: the three programs and the plug-in the service loads, no tests or benchmarks.
programs: configure
	@$(UMASK) cmake --build $(BUILD) -j $(JOBS) --target programs

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: programs
	@scripts/run $(BUILD)

bench:
	@$(MAKE) build BUILD=build-bench BUILD_TYPE=Release
	@scripts/run-benchmarks build-bench

format:
	@git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	rm -rf build build-*
