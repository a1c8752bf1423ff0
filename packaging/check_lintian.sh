#!/usr/bin/env bash
# Reads a Debian package as a Debian maintainer's lintian reads it, pedantic and experimental
# tags included, and fails on any tag it reports but those the game still carries on purpose.
#   check_lintian.sh PACKAGE.deb
set -euo pipefail
deb=$1
lintian=${LINTIAN:-lintian}

# The tags a build that is not the one shipped may carry, as the build says
# (LINTIAN_ACCEPTED): a sanitized build has no fortified functions, a build without the
# hardening flags neither those nor immediate binding. The shipped build carries none.
accepted=${LINTIAN_ACCEPTED:-}

# Its status says only whether lintian itself could read the package; the tags say the rest.
report=$("$lintian" --fail-on none --pedantic --display-info --display-experimental --no-tag-display-limit \
    ${accepted:+--suppress-tags "${accepted// /,}"} "$deb" 2>/dev/null) ||
    { echo "FAIL: lintian could not read $deb"; exit 1; }
tags=$(grep -E '^[EWIPXOC]: ' <<<"$report" || true)
if [ -n "$tags" ]; then
    echo "FAIL: lintian reports on $(basename "$deb"):"
    echo "$tags"
    exit 1
fi
echo "lintian: no tags on $(basename "$deb")${accepted:+ but $accepted}"
