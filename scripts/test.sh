#!/usr/bin/env bash
# Sets up, builds everything (warnings as errors) and runs all tests, among
# them the replay of the fuzz seed corpus (tests/fuzz/corpus, through the
# fuzz targets' entry points in the test binary) and the SIGKILL test; then a
# short soak (5 levels) under the asan build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
python3 scripts/check-layers.py
preset="${1:-default}"
cmake --preset "$preset" -DDR_WERROR=ON >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset"
# The soak needs only the game binary of the asan build.
cmake --preset asan -DDR_WERROR=ON >/dev/null
cmake --build --preset asan -j "$(nproc)" --target discrelay
bash scripts/soak.sh 5
