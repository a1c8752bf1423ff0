#!/bin/sh
# Regenerates every built-in picture under assets/.
#
#   tools/make_pictures.sh
#
# Builds tools/make_pictures in a scratch folder, lets it draw all pictures
# there, encodes the GIF and ICO files with ImageMagick's convert and copies
# the results into assets/. Needs cmake, a C++ compiler, Qt 6 (Gui) and
# ImageMagick. The output is the same on every run, so the files in git only
# change when the drawing code changes.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
assets=$(cd "$here/.." && pwd)/assets
convert=${CONVERT:-convert}

command -v "$convert" >/dev/null 2>&1 || {
    echo "make_pictures.sh: ImageMagick's convert is needed" >&2
    exit 1
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavelo-pictures.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 1' INT TERM

cmake -S "$here" -B "$scratch/build" -DCMAKE_BUILD_TYPE=Release >"$scratch/cmake.log" 2>&1 || {
    cat "$scratch/cmake.log" >&2
    exit 1
}
cmake --build "$scratch/build" --target make_pictures >"$scratch/build.log" 2>&1 || {
    cat "$scratch/build.log" >&2
    exit 1
}

drawn=$scratch/drawn
XDG_RUNTIME_DIR=$scratch/runtime
export XDG_RUNTIME_DIR
mkdir -m 700 "$XDG_RUNTIME_DIR"
QT_QPA_PLATFORM=offscreen "$scratch/build/make_pictures" "$drawn"

# -strip drops ancillary data, so the output depends only on the pixels.
# The finish picture is interlaced so it builds up while loading. Every face
# already has binary transparency, which GIF keeps as one palette entry.
# Each face also at twice its size (name@2x), for screens that show two pixels for one.
for x in "" @2x; do
    "$convert" "$drawn/finish$x.png" -strip -interlace GIF "$drawn/finish$x.gif"
    for i in 0 1 2 3 4 5; do
        "$convert" "$drawn/mascot$i$x.png" -strip "$drawn/mascot$i$x.gif"
    done
done

# Classic 16-colour icons: 4 bits per pixel and a transparency mask. The @2x files hold
# the 64 x 64 images that a 2x screen shows for the 32 x 32 ones.
"$convert" "$drawn/tavelo32.png" "$drawn/tavelo16.png" -strip -dither None -colors 16 "$drawn/tavelo.ico"
"$convert" "$drawn/tavelo64.png" -strip -dither None -colors 16 "$drawn/tavelo@2x.ico"
"$convert" "$drawn/mailbox32.png" -strip -dither None -colors 16 "$drawn/mailbox.ico"
"$convert" "$drawn/mailbox64.png" -strip -dither None -colors 16 "$drawn/mailbox@2x.ico"

mkdir -p "$assets/icons" "$assets/lists"
for name in puzzle finish mascot0 mascot1 mascot2 mascot3 mascot4 mascot5 tavelo mailbox; do
    for x in "" @2x; do
        for kind in jpg gif ico; do
            if [ -f "$drawn/$name$x.$kind" ]; then cp "$drawn/$name$x.$kind" "$assets/$name$x.$kind"; fi
        done
    done
done
for size in 16 32 48 64 128 256; do
    cp "$drawn/icons/$size.png" "$assets/icons/$size.png"
done
cp "$drawn"/lists/*.png "$assets/lists/"
echo "make_pictures.sh: pictures written to $assets"
