# The README's two commands. Both install what is missing first.
#   make play   build the game and the baker (release), bake the demo bundle, run the game
#               (window or headless); quiet: the build shows only warnings and errors, the game
#               only its own lines
#   JOBS=N      compile jobs (default: one per core)
#   make test   build (Debug, ASan + UBSan; clang when present, with the fuzz targets), run ctest
#   make e2e-refs   write the end-to-end test's reference pictures (tests/e2e/refs/) again
JOBS ?= $(shell nproc)
PLAY_DIR := build
TEST_DIR := build-test
PLAY_ARGS ?=

.PHONY: play test deps build bundle bench clean e2e-refs

deps:
	@scripts/install-deps

# The play build makes only the game and the baker, and says only what went wrong (compiler
# warnings and errors, not CMake's progress). It configures a new build folder; after that the
# build itself configures again when a CMake file has changed.
build: deps
	@echo "build: $(PLAY_DIR) ($(JOBS) jobs; JOBS=N for fewer)"
	@[ -f $(PLAY_DIR)/CMakeCache.txt ] || cmake -S . -B $(PLAY_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSS_TESTS=OFF \
	  -DCMAKE_RULE_MESSAGES=OFF >/dev/null
	@bash -o pipefail -c 'cmake --build $(PLAY_DIR) -j $(JOBS) --target stormspear bake -- --no-print-directory -s 2>&1 \
	  | { grep -v -E "^(\[ *[0-9]+%\] )?Built target |^-- " || true; }'

bundle: build
	@$(PLAY_DIR)/bake demo assets/demo $(PLAY_DIR)/bundle >/dev/null

play: bundle
	@scripts/play $(PLAY_DIR) $(PLAY_ARGS)

test: deps
	scripts/test-build $(TEST_DIR) $(JOBS)
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300

e2e-refs: deps
	scripts/e2e-refs $(TEST_DIR) $(JOBS)

bench: bundle
	cmake --build $(PLAY_DIR) -j $(JOBS) --target benchmarks
	@scripts/bench $(PLAY_DIR)

clean:
	rm -rf $(PLAY_DIR) $(TEST_DIR)
