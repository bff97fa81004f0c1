#!/usr/bin/env bash
# Sets up, builds everything (warnings as errors) and runs all tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
python3 scripts/check-layers.py
preset="${1:-default}"
cmake --preset "$preset" -DDR_WERROR=ON >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset"
# Every level and template the game ships must pass the level checker.
find assets -name '*.json' -print0 | xargs -0 "build/$preset/discrelay" --check
