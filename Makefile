# The two set-up commands: `make demo` and `make test`. `make package` builds
# the Debian package (build/vesta-agent_*.deb). `make fuzz` runs every
# fuzzer for a while (FUZZ_SECONDS each); `make test-sanitize` runs the test
# suite under AddressSanitizer and UndefinedBehaviorSanitizer.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build test test-sanitize demo package bench fuzz clean

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Only what the demo runs: the agent, vesta-exchange, vesta-client, the
# libraries and the language files, not the test suites.
# DESK=1: the agent starts with the DESK session on and the operator panel showing.
demo: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target demo-programs
	VESTA_DEMO_DESK=$(DESK) bash scripts/demo.sh $(BUILD)

package: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target demo-programs man-pages debian-changelog
	cd $(BUILD) && cpack -G DEB

test-sanitize: deps
	cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESTA_SANITIZE=address,undefined
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan-suppressions.txt \
	  ctest --output-on-failure -j $(JOBS)

# Not part of test: it needs the machine to itself for about four minutes.
bench: build
	$(BUILD)/client-load $(BENCH_ARGS)
	$(BUILD)/http-pages
	$(BUILD)/settings-read
	$(BUILD)/agentk9-full-read

fuzz:
	@bash scripts/install-deps.sh fuzz
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DVESTA_FUZZ=ON -DVESTA_WITH_QT=OFF
	cmake --build build-fuzz -j $(JOBS) --target vesta_fuzzers
	bash scripts/fuzz.sh build-fuzz

clean:
	rm -rf $(BUILD) build-fuzz build-sanitize
