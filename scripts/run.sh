#!/usr/bin/env bash
# Sets up, builds and starts the game: a window when there is a display,
# headless otherwise. Extra arguments go to the game (see README).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target discrelay
exec ./build/default/discrelay "$@"
