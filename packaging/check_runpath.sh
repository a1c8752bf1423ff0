#!/usr/bin/env bash
# Reads the dynamic section of each program given: with "none", it must carry no RPATH or
# RUNPATH at all (installed programs find their libraries where the system keeps them);
# with "clean", any search path it has may hold no empty entry and no ".", either of which
# makes the dynamic loader look in the current folder.
#   check_runpath.sh none|clean PROGRAM...
set -euo pipefail
mode=$1
shift
failed=0
for program in "$@"; do
    paths=$(readelf -d "$program" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]$/\2/p')
    if [ "$mode" = none ]; then
        [ -z "$paths" ] || { echo "FAIL: $program has a library search path: [$paths]"; failed=1; }
        readelf -d "$program" | grep -qE '\((RPATH|RUNPATH)\)' && { echo "FAIL: $program has an RPATH or RUNPATH entry"; failed=1; }
        continue
    fi
    while IFS= read -r entries; do
        [ -n "$entries" ] || continue
        IFS=: read -ra list <<<"$entries:"
        for entry in "${list[@]}"; do
            case "$entry" in
            "" | . | ./*) echo "FAIL: $program searches the current folder: [$entries]"; failed=1; break ;;
            esac
        done
    done <<<"$paths"
done
[ "$failed" = 0 ] && echo "library search paths: $mode in $*"
exit "$failed"
