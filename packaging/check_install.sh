#!/usr/bin/env bash
# Installs the built game into a scratch DESTDIR and checks what a desktop reads from it:
# the menu entry, the AppStream metainfo, the icons at every size, the executable and its
# manual page; and the installed tree, packed as it stands, as lintian reads a package.
#   check_install.sh BUILD_DIR APP_ID "SIZES..."
set -euo pipefail
build=$1 id=$2 sizes=$3
validate_desktop=${DESKTOP_FILE_VALIDATE:-desktop-file-validate}
appstreamcli=${APPSTREAMCLI:-appstreamcli}

dest=$(mktemp -d "${TMPDIR:-/tmp}/tavelo-install.XXXXXX")
trap 'rm -rf "$dest"' EXIT
# Stripped, as a package installs it.
DESTDIR=$dest cmake --install "$build" --prefix /usr --strip >/dev/null
root=$dest/usr

failed=0
fail() { echo "FAIL: $*"; failed=1; }

[ -x "$root/games/tavelo" ] || fail "games/tavelo is not installed as an executable"
# The game itself, which games/tavelo becomes, where it looks for it.
[ -x "$root/libexec/tavelo/tavelo-game" ] || fail "libexec/tavelo/tavelo-game is not installed as an executable"

# The picture decoder, where the installed game looks for it (../libexec/tavelo/ from its
# own folder): it answers a picture handed to it.
decoder=$root/games/../libexec/tavelo/tavelo-decoder
if [ -x "$decoder" ]; then
    # Its answer, the last of its frames, carries the mark TAVELOP3.
    LC_ALL=C grep -aq TAVELOP3 < <("$decoder" <"$root/share/icons/hicolor/16x16/apps/$id.png" || true) ||
        fail "the installed picture decoder does not answer"
else
    fail "libexec/tavelo/tavelo-decoder is not installed as an executable"
fi
# The photo decoder beside it: the picture decoder hands a photo over to it.
if [ -x "$root/libexec/tavelo/tavelo-decoder-photo" ]; then
    if command -v cwebp >/dev/null; then
        cwebp -quiet "$root/share/icons/hicolor/16x16/apps/$id.png" -o "$dest/photo.webp"
        LC_ALL=C grep -aq TAVELOP3 < <("$decoder" <"$dest/photo.webp" || true) ||
            fail "the installed picture decoder does not answer a photo"
        rm "$dest/photo.webp"
    fi
else
    fail "libexec/tavelo/tavelo-decoder-photo is not installed as an executable"
fi

# Installed, the game and its decoder find their libraries where the system keeps them.
"$(dirname "$0")/check_runpath.sh" none "$root/games/tavelo" "$root/libexec/tavelo/tavelo-game" "$decoder" ||
    fail "an installed program has a search path"

# The manual page says what the help says: every option, and the file with its formats.
page=$root/share/man/man6/tavelo.6.gz
if [ -f "$page" ]; then
    manual=$(MANWIDTH=200 man -l "$page" 2>&1 | tr -s ' ')
    help=$("$build/tavelo" --help)
    for option in $(grep -oE '(^| )--?[a-z]+' <<<"$help" | sort -u); do
        grep -q -- "$option" <<<"$manual" || fail "the manual page does not name $option"
    done
    file_words=$(sed -n '/^  FILE/,/^$/p' <<<"$help" | sed 's/^  FILE//' | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
    grep -qF -- "$file_words" <<<"$manual" || fail "the manual page does not say what the help says of FILE: $file_words"
else
    fail "share/man/man6/tavelo.6.gz is missing"
fi

desktop=$root/share/applications/$id.desktop
if [ -f "$desktop" ]; then
    "$validate_desktop" "$desktop" || fail "$id.desktop does not validate"
    grep -qx "Icon=$id" "$desktop" || fail "$id.desktop does not name the icon $id"
    # "Open With" in a file manager: the picture types the game opens, and the file passed on.
    grep -qx "Exec=tavelo %f" "$desktop" || fail "$id.desktop does not pass the file to open"
    types=$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' '\n' | sed '/^$/d' | sort | tr '\n' ' ')
    [ "$types" = "image/avif image/bmp image/gif image/heic image/heif image/jpeg image/jxl image/png image/tiff image/webp " ] || fail "$id.desktop opens \"$types\""
else
    fail "share/applications/$id.desktop is missing"
fi

metainfo=$root/share/metainfo/$id.metainfo.xml
if [ -f "$metainfo" ]; then
    # Pedantic, so that no note is left either.
    "$appstreamcli" validate --no-net --pedantic --explain "$metainfo" || fail "$id.metainfo.xml does not validate"
    grep -q "<id>$id</id>" "$metainfo" || fail "$id.metainfo.xml has another id"
    # A software centre offers the game for the same pictures as the menu entry.
    provided=$(sed -n 's/.*<mediatype>\(.*\)<\/mediatype>.*/\1/p' "$metainfo" | sort | tr '\n' ' ')
    [ "$provided" = "${types:-}" ] || fail "$id.metainfo.xml provides \"$provided\", the menu entry opens \"${types:-}\""
else
    fail "share/metainfo/$id.metainfo.xml is missing"
fi

# A PNG keeps its width and height as big-endian numbers at bytes 16 to 23.
for n in $sizes; do
    icon=$root/share/icons/hicolor/${n}x${n}/apps/$id.png
    if [ ! -f "$icon" ]; then
        fail "the ${n}x${n} icon is missing"
        continue
    fi
    [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "the ${n}x${n} icon is not a PNG"
    read -r w h < <(od -An -j16 -N8 -tu1 "$icon" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
    [ "$w" = "$n" ] && [ "$h" = "$n" ] || fail "the ${n}x${n} icon is ${w}x${h}"
done

# The whole tree as a software centre reads it: metainfo, menu entry and icons together.
"$appstreamcli" validate-tree --no-net "$root" || fail "the installed tree does not validate"

# The tree as it is installed, packed with no more than a control file (the libraries it
# needs worked out as a package's are), reads clean to lintian: what a package is made of,
# the installing makes.
if command -v dpkg-shlibdeps >/dev/null; then
    mkdir -p "$dest/debian" "$dest/DEBIAN"
    printf 'Source: tavelo\n\nPackage: tavelo\nArchitecture: any\n' >"$dest/debian/control"
    shlibs=$(cd "$dest" && dpkg-shlibdeps -O "usr/games/tavelo" usr/libexec/tavelo/* 2> >(grep -v "should already be installed" >&2) |
        sed -n 's/^shlibs:Depends=//p')
    rm -r "$dest/debian"
    {
        echo "Package: tavelo"
        echo "Version: $(sed -n '1s/^tavelo (\(.*\)).*/\1/p' "$(dirname "$0")/changelog")"
        echo "Architecture: $(dpkg --print-architecture)"
        echo "Maintainer: The Tavelo developers <tavelo@example.org>"
        echo "Installed-Size: $(du -sk "$root" | cut -f1)"
        echo "Depends: $shlibs, qt6-qpa-plugins"
        echo "Section: games"
        echo "Priority: optional"
        echo "Homepage: https://example.org/tavelo"
        "$build/tools/tavelo-words" --description | sed '1s/^/Description: /; 2,$s/^$/./; 2,$s/^/ /'
    } >"$dest/DEBIAN/control"
    (cd "$dest" && find usr -type f -exec md5sum {} + | sort -k2 >DEBIAN/md5sums)
    packed=$(mktemp -d "${TMPDIR:-/tmp}/tavelo-packed.XXXXXX")
    trap 'rm -rf "$dest" "$packed"' EXIT
    dpkg-deb --root-owner-group -b "$dest" "$packed/tavelo_installed.deb" >/dev/null
    "$(dirname "$0")/check_lintian.sh" "$packed/tavelo_installed.deb" || fail "the installed tree does not read clean"
fi

if [ "$failed" = 0 ]; then
    echo "installed: games/tavelo, tavelo.6, $id.desktop, $id.metainfo.xml, icons at $sizes"
fi
exit "$failed"
