#!/usr/bin/env bash
# Sets up, builds and starts the game: a window when there is a display,
# headless otherwise. Extra arguments go to the game (see README).
#   scripts/run.sh --web [--port N] [--host ADDR]
# builds the browser version and serves build/web/site on 127.0.0.1:8080 (or
# the given port; --host 0.0.0.0 lets a phone on the same network open it),
# as a static host should: the .br/.gz copies with Content-Encoding,
# validators, and a year's cache lifetime for the content-hashed names.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = --web ]; then
  shift
  port=8080
  host=127.0.0.1
  while [ $# -gt 0 ]; do
    case "$1" in
      --port) port="${2:?--port needs a number}"; shift 2 ;;
      --host) host="${2:?--host needs an address}"; shift 2 ;;
      *) echo "run.sh --web: unknown option $1 (use --port N, --host ADDR)" >&2; exit 2 ;;
    esac
  done
  case "$port" in ''|*[!0-9]*) echo "run.sh --web: --port needs a number, not $port" >&2; exit 2 ;; esac
  bash scripts/web-deps.sh
  cmake --preset web >/dev/null
  cmake --build --preset web -j "$(nproc)"
  exec node tests/web/serve.mjs build/web/site "$port" "$host"
fi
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
