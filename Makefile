# The README's two commands. Both install what is missing first.
#   make play   build (release), bake the demo bundle, run the game (window or headless)
#   make test   build (Debug, ASan + UBSan; clang when present, with the fuzz targets), run ctest
JOBS ?= $(shell nproc)
PLAY_DIR := build
TEST_DIR := build-test
PLAY_ARGS ?=

.PHONY: play test deps build bundle bench clean

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(PLAY_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSS_TESTS=OFF >/dev/null
	cmake --build $(PLAY_DIR) -j $(JOBS)

bundle: build
	$(PLAY_DIR)/bake demo assets/demo $(PLAY_DIR)/bundle

play: bundle
	scripts/play $(PLAY_DIR) $(PLAY_ARGS)

test: deps
	scripts/test-build $(TEST_DIR) $(JOBS)
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300

bench: bundle
	cmake --build $(PLAY_DIR) -j $(JOBS) --target benchmarks
	@scripts/bench $(PLAY_DIR)

clean:
	rm -rf $(PLAY_DIR) $(TEST_DIR)
