#!/usr/bin/env bash
# Sets up, builds and starts the game: a window when there is a display,
# headless otherwise. Extra arguments go to the game (see README).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target discrelay
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec ./build/default/discrelay "$@"
fi
# No display: the built-in player plays the current level to its end, prints a
# summary line and leaves screenshots of the key moments in a folder.
shots="screenshots/run-$(date +%Y%m%d-%H%M%S)"
echo "No display: the built-in player plays; screenshots go to $shots/"
exec ./build/default/discrelay --headless --autoplay-shots "$shots" "$@"
