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
"$convert" "$drawn/finish.png" -strip -interlace GIF "$drawn/finish.gif"
for i in 0 1 2 3 4 5; do
    "$convert" "$drawn/mascot$i.png" -strip "$drawn/mascot$i.gif"
done

# Classic 16-colour icons: 4 bits per pixel and a transparency mask.
"$convert" "$drawn/tavelo32.png" "$drawn/tavelo16.png" -strip -dither None -colors 16 "$drawn/tavelo.ico"
"$convert" "$drawn/mailbox32.png" -strip -dither None -colors 16 "$drawn/mailbox.ico"

mkdir -p "$assets/icons"
for name in puzzle.jpg finish.gif mascot0.gif mascot1.gif mascot2.gif mascot3.gif mascot4.gif mascot5.gif \
    tavelo.ico mailbox.ico; do
    cp "$drawn/$name" "$assets/$name"
done
for size in 16 32 48 64 128 256; do
    cp "$drawn/icons/$size.png" "$assets/icons/$size.png"
done
echo "make_pictures.sh: pictures written to $assets"
