# The two commands a newcomer needs: `make demo` and `make test`. Each target first installs
# the Debian packages it needs and lacks (scripts/install-deps LEVEL); `make deps` installs all.
BUILD_DIR ?= build
ASAN_DIR  ?= build-sanitize
BENCH_DIR ?= build-bench
JOBS      ?= $(shell nproc)
MAKEFLAGS += --no-print-directory

.PHONY: all deps build install package test test-sanitize test-clients demo fuzz format bench clean

all: build

deps:
	@scripts/install-deps all

# deps-run, deps-test, deps-clients, deps-bench, deps-fuzz, deps-format: one level of packages.
deps-%:
	@scripts/install-deps $*

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release

build: deps-run $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The program, its systemd units and the operator's files under PREFIX (default /usr/local),
# each written for that prefix; DESTDIR stages them elsewhere.
PREFIX ?= /usr/local
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# A Debian package of the installation under /usr: $(BUILD_DIR)/seatrelay_<version>_<arch>.deb.
package: build
	cd $(BUILD_DIR) && cpack -G DEB

# Every test, in the release build (configured to require GoogleTest from now on).
test: deps-test $(BUILD_DIR)/CMakeCache.txt
	cmake -S . -B $(BUILD_DIR) -DSEATRELAY_TESTS=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps-test
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DSEATRELAY_TESTS=ON
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ctest --output-on-failure -j $(JOBS)

# The sandbox driven by the services' official clients (jsforce, @elastic/elasticsearch): it must
# answer as the real services do. Installs the pinned npm packages into tests/clients/.
test-clients: deps-clients $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS) --target seatrelay-sandbox
	BUILD_DIR=$(BUILD_DIR) scripts/test-clients

# libFuzzer programs, built with clang into build-fuzz/fuzz/.
fuzz: deps-fuzz
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON \
	  -DSEATRELAY_FUZZ=ON -DSEATRELAY_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)

# Benchmarks, in a Release build of their own (the sandbox too at full optimisation): the
# whole-run checks against the sandbox (bench/run_bench.cc, about 35 minutes, most of it the
# runs with latency), then the Google benchmarks, briefly.
# BENCH_ONLY=counts|memory|reconcile|replay|latency|concurrency runs one part of run_bench.
# See bench/README.md.
BENCH_MIN_TIME ?= 0.5
BENCH_ONLY ?=
bench: deps-bench
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DSEATRELAY_BENCH=ON -DSEATRELAY_TESTS=OFF \
	  -DSEATRELAY_TEST_OPTIMIZATION=
	cmake --build $(BENCH_DIR) -j $(JOBS) --target seatrelay run_bench licence_lookup_bench json_bench
	$(BENCH_DIR)/bench/run_bench $(if $(BENCH_ONLY),--only $(BENCH_ONLY)) $(BENCH_DIR)/seatrelay
	$(BENCH_DIR)/bench/licence_lookup_bench --benchmark_min_time=$(BENCH_MIN_TIME)
	$(BENCH_DIR)/bench/json_bench --benchmark_min_time=$(BENCH_MIN_TIME)

# A full run, twice, against the service sandbox, and what reached each fake service. Builds
# only the two programs it needs.
demo: deps-run $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS) --target seatrelay seatrelay-sandbox
	SEATRELAY_DEMO_NO_BUILD=1 BUILD_DIR=$(BUILD_DIR) scripts/demo

format: deps-format
	clang-format -i $$(git ls-files '*.cc' '*.h')

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(BENCH_DIR)
