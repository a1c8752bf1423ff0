#!/usr/bin/env bash
# Every benchmark of the game, one after the other, on this machine.
# usage: bench/run_all.sh [BUILD_DIR]    (make bench builds first and runs this)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)

echo "== start-up under Xvfb, against a bare Qt window with a menu bar"
python3 "$here/startup.py" "$build" 21

echo "== a picture from the command line on the screen, against feh"
python3 "$here/versus_feh.py" "$build" 11

echo "== new game"
if [ -x "$build/bench/bench_new_game" ]; then
  QT_QPA_PLATFORM=offscreen "$build/bench/bench_new_game" --benchmark_report_aggregates_only=true 2>/dev/null |
    grep -E 'median|^-|Benchmark'
fi

echo "== drawing averaged, against the toolkit's smooth scaling, at scales 1 and 2"
if [ -x "$build/bench/bench_drawing" ]; then
  for scale in 1 2; do
    QT_SCALE_FACTOR=$scale QT_QPA_PLATFORM=offscreen "$build/bench/bench_drawing" 2>/dev/null | grep -E 'median|Benchmark'
  done
fi

for b in bench_photo bench_listing bench_shrink bench_loader bench_photos bench_flood bench_peaks; do
  if [ -x "$build/bench/$b" ]; then
    echo "== $b"
    QT_QPA_PLATFORM=offscreen "$build/bench/$b" 2>/dev/null
  fi
done

echo "== bench_loader --slowest: the slowest accepted pictures, alone and on a CPU shared with two busy loops"
QT_QPA_PLATFORM=offscreen "$build/bench/bench_loader" --slowest 2>/dev/null

if [ -x "$build/bench/bench_png" ]; then
  echo "== bench_png, pinned to one CPU"
  taskset -c "$(( $(nproc) - 1 ))" "$build/bench/bench_png"
fi

echo "== memory held after opening the chooser in a folder of 100,000 files"
QT_QPA_PLATFORM=offscreen "$build/bench/bench_chooser_memory" 100000 16 2>/dev/null

echo "== a minute idle: the game's own beat and CPU, then the built binary under Xvfb"
display=:$((60 + RANDOM % 20))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$display "$build/bench/bench_idle" 60 2>/dev/null
kill $xvfb
"$here/idle_cpu.sh" "$build" 60
