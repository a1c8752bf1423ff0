#!/usr/bin/env bash
# CPU time the built game uses in a minute of play without input, in a real X window.
# usage: bench/idle_cpu.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=${1:-build}
seconds=${2:-60}
display=:$((70 + RANDOM % 20))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; kill $game 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$display "$build/tavelo" >/dev/null 2>&1 &
game=$!
for _ in $(seq 50); do DISPLAY=$display xdotool search --name '^Tavelo$' >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY=$display xdotool key F1  # a game in play
ticks=$(getconf CLK_TCK)
read -r u0 s0 < <(awk '{print $14, $15}' /proc/$game/stat)
sleep "$seconds"
read -r u1 s1 < <(awk '{print $14, $15}' /proc/$game/stat)
rss=$(awk '/VmRSS/ {print $2}' /proc/$game/status)
cpu=$(echo "scale=3; ($u1 - $u0 + $s1 - $s0) / $ticks" | bc)
echo "tavelo idle for $seconds s under Xvfb: CPU $cpu s, resident $rss kB"
