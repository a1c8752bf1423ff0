#!/usr/bin/env bash
# Builds the Debian package into a scratch folder and checks what apt reads from it: the
# packages it depends on and recommends, and the menu entry that opens pictures; and what a
# Debian maintainer's lintian says of it.
#   check_package.sh BUILD_DIR APP_ID
set -euo pipefail
build=$1 id=$2

out=$(mktemp -d "${TMPDIR:-/tmp}/tavelo-package.XXXXXX")
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
deb=$(find "$out" -maxdepth 1 -name 'tavelo_*.deb')
[ -n "$deb" ] || { echo "FAIL: no package was built"; exit 1; }

failed=0
fail() { echo "FAIL: $*"; failed=1; }
has() { tr ',' '\n' <<<"$1" | sed 's/^ *//; s/ .*//' | grep -qx "$2"; }

depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
has "$depends" qt6-qpa-plugins || fail "the package does not depend on qt6-qpa-plugins: $depends"
# The decoding processes. Their system call filters were made when the game was built, and
# the C++ library is linked into the picture decoder, so neither is loaded at each start.
for p in libjpeg62-turbo libpng16-16 liblcms2-2 libheif1 libwebp7 libwebpdemux2 libtiff6 libjxl0.7; do
    has "$depends" "$p" || fail "the package does not depend on $p: $depends"
done
contents=$(dpkg-deb -c "$deb")
grep -q '\./usr/libexec/tavelo/tavelo-decoder$' <<<"$contents" || fail "the package holds no picture decoder"
grep -q '\./usr/libexec/tavelo/tavelo-decoder-photo$' <<<"$contents" || fail "the package holds no photo decoder"
for p in qt6-wayland fonts-comic-neue fonts-liberation2; do
    has "$recommends" "$p" || fail "the package does not recommend $p: $recommends"
done

# The packaged programs carry no library search path.
tree=$out/tree
mkdir -p "$tree"
dpkg-deb -x "$deb" "$tree"
"$(dirname "$0")/check_runpath.sh" none "$tree/usr/games/tavelo" "$tree/usr/libexec/tavelo/tavelo-game" \
    "$tree/usr/libexec/tavelo/tavelo-decoder" \
    "$tree/usr/libexec/tavelo/tavelo-decoder-photo" ||
    fail "a packaged program has a search path"

# The packaged decoder, started for every picture, loads neither the C++ library nor libseccomp.
# (A build with the sanitizers keeps the C++ library shared, as their run time needs it.)
needed=$(readelf -d "$tree/usr/libexec/tavelo/tavelo-decoder" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
unshared="libstdc++ libseccomp"
grep -q '^libasan' <<<"$needed" && unshared="libseccomp"
for lib in $unshared; do
    if grep -q "^$lib" <<<"$needed"; then fail "the packaged decoder loads $lib: $(tr '\n' ' ' <<<"$needed")"; fi
done

entry=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/applications/$id.desktop")
grep -qx "Exec=tavelo %f" <<<"$entry" || fail "the packaged menu entry does not pass the file to open"
grep -qx "MimeType=image/bmp;image/jpeg;image/gif;image/png;image/heif;image/heic;image/avif;image/webp;image/tiff;image/jxl;" <<<"$entry" || fail "the packaged menu entry opens no pictures"

# What the player reads of the package: its synopsis, and a description whose every line
# is as written (its paragraphs, the quoted "Open With" in one piece).
description=$(dpkg-deb -f "$deb" Description)
[ "$(head -n1 <<<"$description")" = "$("$build/tools/tavelo-words" --description | head -n1)" ] ||
    fail "the package's synopsis is not the game's: $(head -n1 <<<"$description")"
grep -q '"Open With"' <<<"$description" || fail "the package's description lost its words: $description"

# The program where the system keeps games; its manual page, changelog and licence.
grep -q '\./usr/games/tavelo$' <<<"$contents" || fail "the package holds no /usr/games/tavelo"
for f in usr/share/man/man6/tavelo.6.gz usr/share/doc/tavelo/changelog.gz usr/share/doc/tavelo/copyright; do
    [ -s "$tree/$f" ] || fail "the package holds no $f"
done

"$(dirname "$0")/check_lintian.sh" "$deb" || failed=1

[ "$failed" = 0 ] && echo "packaged: $(basename "$deb"), recommends $recommends"
exit "$failed"
