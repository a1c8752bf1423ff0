#!/usr/bin/env bash
# Builds the picture fuzzer with clang and runs it for FUZZ_SECONDS (default 600).
# Inputs that crash it, hang it or take more memory than the game allows are copied into
# tests/fuzz/regressions/, where the regression test picks them up; the run then fails.
#   FUZZ_BUILD    build folder (default build-fuzz)
#   FUZZ_JOBS     parallel fuzzing processes (default 1); with more than one the run goes
#                 on past findings, and each one found is kept
#   FUZZ_KEEP     where findings are copied (default tests/fuzz/regressions)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-600}
jobs=${FUZZ_JOBS:-1}
here=$root/tests/fuzz
keep=${FUZZ_KEEP:-$here/regressions}

cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVELO_FUZZER=ON
cmake --build "$build" -j"$(nproc)" --target fuzz_picture make_seeds

# The seeds: made from scratch each time, plus the game's own pictures.
seeds=$build/seeds
rm -rf "$seeds"
mkdir -p "$seeds" "$build/corpus" "$build/findings"
"$build/make_seeds" "$seeds"
cp "$root"/assets/*.jpg "$root"/assets/*.gif "$seeds"/
cp "$root"/assets/*.png "$root"/assets/*.bmp "$seeds"/ 2>/dev/null || true

fork=()
[ "$jobs" -gt 1 ] && fork=(-fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)

# The game's budget for any file: an answer within 2 s, and at most 256 MB above rest while
# loading. The sanitizers make decoding about three times slower and shadow every byte, so
# an input is a finding when it takes more than 6 s, when one allocation asks for more than
# 256 MB (the largest a decoder may hold is 192 MiB), or when the fuzzer grows past 768 MB
# (its own corpus and the sanitizers' bookkeeping, plus the budget). Freed memory goes
# straight back (a small quarantine), so the resident figure follows the loader's own.
# Qt's image plugins are built without sanitizer coverage, so the search is guided by the
# loader's own branches and by the dictionary; their memory errors are still caught.
status=0
QT_QPA_PLATFORM=offscreen \
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1:quarantine_size_mb=16:malloc_context_size=10 \
LSAN_OPTIONS=suppressions=$root/.ci/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
"$build/fuzz_picture" "${fork[@]}" \
    -max_total_time="$seconds" -timeout=6 -rss_limit_mb=768 -malloc_limit_mb=256 \
    -max_len=65536 -dict="$here/picture.dict" -print_final_stats=1 \
    -artifact_prefix="$build/findings/" \
    "$build/corpus" "$seeds" "$here/regressions" 2>&1 | tee "$build/fuzz.log" || status=$?

found=0
for f in "$build"/findings/*; do
    [ -e "$f" ] || continue
    mkdir -p "$keep"
    cp "$f" "$keep/"
    echo "finding kept as $keep/$(basename "$f")"
    found=1
done
rm -f "$build"/findings/*
if [ "$found" = 1 ] || [ "$status" != 0 ]; then
    echo "the picture fuzzer found a problem (see $build/fuzz.log)" >&2
    exit 1
fi
echo "the picture fuzzer ran $seconds seconds without a finding"
