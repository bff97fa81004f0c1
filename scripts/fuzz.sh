#!/usr/bin/env bash
# Runs one libFuzzer target for a number of seconds:
#   scripts/fuzz.sh template|replay|cointable SECONDS [extra libFuzzer flags]
# Builds the `fuzz` preset (clang, ASan + UBSan) first, installing clang when
# missing. New inputs go to build/fuzz/corpus/TARGET (the seed corpus in
# tests/fuzz/corpus/TARGET is read, never written); a crash leaves its input
# in build/fuzz/artifacts/ and the script exits non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."
target="${1:?usage: scripts/fuzz.sh template|replay|cointable SECONDS}"
seconds="${2:?usage: scripts/fuzz.sh template|replay|cointable SECONDS}"
shift 2
case "$target" in template|replay|cointable) ;; *) echo "unknown target $target" >&2; exit 2 ;; esac
bash scripts/setup.sh --fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${DR_JOBS:-$(nproc)}" --target "fuzz_$target"
mkdir -p "build/fuzz/corpus/$target" build/fuzz/artifacts
export ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
exec "build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix=build/fuzz/artifacts/ "$@" \
    "build/fuzz/corpus/$target" "tests/fuzz/corpus/$target"
