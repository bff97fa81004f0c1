#!/usr/bin/env bash
# Soak: plays LEVELS levels in a row with one data directory under the asan
# build (ASan + UBSan), as a player would: each launch plays the full level
# replay, wins, presses restart (table saved, wallet paid) and quits.
#   scripts/soak.sh LEVELS
# Checks after every level: no sanitizer report and exit code 0, the stored
# level counter rose by one for a win, the wallet never fell, the saved table
# reads and holds no more coins than the table's cap (2000).
set -euo pipefail
cd "$(dirname "$0")/.."
levels="${1:?usage: scripts/soak.sh LEVELS}"
bin="${DR_SOAK_BINARY:-build/asan/discrelay}" # another build by choice
if [ "$bin" = build/asan/discrelay ] && [ ! -x "$bin" ]; then
  cmake --preset asan >/dev/null
  cmake --build --preset asan -j "$(nproc)" --target discrelay
fi
work="$(mktemp -d /tmp/dr-soak-XXXXXX)"
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
start=$(date +%s)
prev_level=1
prev_wallet=0
for ((n = 1; n <= levels; n++)); do
  out="$work/out.txt"
  if ! "$bin" --headless --data-dir "$work/data" --assets assets --seconds 26 \
      --replay tests/fixtures/replays/full_level.json --level-file assets/LevelsPrefab/Level1.json \
      --trace "$work/trace.jsonl" --dump "$work/dump.json" >"$out" 2>&1; then
    echo "soak: level $n: the game failed"; cat "$out"; exit 1
  fi
  if grep -qE "ERROR: AddressSanitizer|runtime error:|LeakSanitizer" "$out"; then
    echo "soak: level $n: sanitizer report"; cat "$out"; exit 1
  fi
  read -r won level wallet coins < <(python3 - "$work/dump.json" "$work/trace.jsonl" <<'PY'
import json, sys
dump = json.load(open(sys.argv[1]))
states = [json.loads(l).get("value") for l in open(sys.argv[2]) if '"kind":"state"' in l]
prefs = dump["prefs"]
table = json.loads(prefs.get("DozerData") or "[]")
print(1 if "COMPLETED" in states else 0, prefs.get("CurrentLevelIndex", 1), prefs.get("TotalCoins", 0), len(table))
PY
)
  expected=$((prev_level + won))
  if [ "$level" -ne "$expected" ]; then echo "soak: level $n: counter $level, expected $expected"; exit 1; fi
  if [ "$wallet" -lt "$prev_wallet" ]; then echo "soak: level $n: wallet fell from $prev_wallet to $wallet"; exit 1; fi
  if [ "$coins" -gt 2000 ]; then echo "soak: level $n: $coins coins on the table, above the cap"; exit 1; fi
  echo "soak: level $n: won=$won counter=$level wallet=$wallet table=$coins"
  prev_level=$level
  prev_wallet=$wallet
done
echo "soak: $levels levels clean in $(( $(date +%s) - start )) s"
