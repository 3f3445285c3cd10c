# Two commands do all set-up: `make run` builds and starts the engine,
# `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Extra CMake settings, e.g. CMAKE_ARGS=-DVOSSIK_WERROR=ON as CI builds.
CMAKE_ARGS ?=
# `make EXE=name` also copies the engine to ./name, as test frameworks build engines.
EXE ?=

.PHONY: all run test sanitize tsan format clean network-check

# The engine alone needs no GoogleTest: the tests are configured only when it is found.
all:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVOSSIK_TESTS=AUTO $(CMAKE_ARGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
ifneq ($(EXE),)
	cp $(BUILD)/vossik $(EXE)
endif

run: all
	./$(BUILD)/vossik

# Tests required: configuring fails without GoogleTest, and ctest fails when it finds none.
test:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVOSSIK_TESTS=ON $(CMAKE_ARGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS) $(CTEST_ARGS)

sanitize:
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVOSSIK_SANITIZE=ON -DVOSSIK_TESTS=ON \
	  $(CMAKE_ARGS) >/dev/null
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ctest --output-on-failure --no-tests=error -j $(JOBS) $(CTEST_ARGS)

# The tests that run several threads, under ThreadSanitizer.
tsan:
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOSSIK_TSAN=ON -DVOSSIK_TESTS=ON \
	  $(CMAKE_ARGS) >/dev/null
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure --no-tests=error \
	  -j $(JOBS) -R 'Threads|threads'

# The network pipeline (self-play data, training, loading) on a tiny scale; needs python3-torch.
network-check: all
	bash tools/network/pipeline-check.sh $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) build-sanitize build-tsan
