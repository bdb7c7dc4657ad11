# The two commands a newcomer needs: `make demo` and `make test`.
BUILD_DIR ?= build
ASAN_DIR  ?= build-sanitize
JOBS      ?= $(shell nproc)

.PHONY: all deps build test test-sanitize demo fuzz format bench clean

all: build

deps:
	@scripts/install-deps

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release

build: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Every test, in the release build.
test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ctest --output-on-failure -j $(JOBS)

# libFuzzer programs, built with clang into build-fuzz/fuzz/.
fuzz: deps
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON \
	  -DSEATRELAY_FUZZ=ON -DSEATRELAY_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)

# A full run, twice, against the service sandbox, and what reached each fake service.
demo: build
	SEATRELAY_DEMO_NO_BUILD=1 BUILD_DIR=$(BUILD_DIR) scripts/demo

format:
	clang-format -i $$(git ls-files '*.cc' '*.h')

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR)
