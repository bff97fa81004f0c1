#!/usr/bin/env bash
# Sets up, builds everything (warnings as errors) and runs all tests, among
# them the replay of the fuzz seed corpus (tests/fuzz/corpus, through the
# fuzz targets' entry points in the test binary) and the SIGKILL test; then a
# short soak (5 levels) under the asan build. With the default preset this
# includes the web build and its browser test (skip them with DR_SKIP_WEB=1).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
python3 scripts/check-layers.py
python3 scripts/test-check-layers.py
preset="${1:-default}"
cmake --preset "$preset" -DDR_WERROR=ON >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
# As many test jobs as the machine (or the cores it lets this run use) has.
ctest --preset "$preset" -j "$(nproc)"
# Every level and template the game ships must pass the level checker.
find assets -name '*.json' -print0 | xargs -0 "build/$preset/discrelay" --check

if [ "$preset" = default ] && [ "${DR_SKIP_WEB:-0}" != 1 ]; then
  bash scripts/web-deps.sh
  cmake --preset web -DDR_WERROR=ON >/dev/null
  cmake --build --preset web -j "$(nproc)"
  node tests/web/browser_test.mjs build/web/site build/default/discrelay tests/fixtures/replays/full_level.json
fi

# The soak needs only the game binary of the asan build.
if [ "$preset" = default ]; then
  cmake --preset asan -DDR_WERROR=ON >/dev/null
  cmake --build --preset asan -j "$(nproc)" --target discrelay
  bash scripts/soak.sh 5
fi
