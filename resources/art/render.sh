#!/bin/sh
# Re-renders the committed pictures from their SVG sources. The build embeds the rendered files
# as they are, so run this after changing an SVG and commit both.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert (scripts/install-deps.sh dev).
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Icon 128: the 16 px size has its own pixel-drawn source.
rsvg-convert -w 16 -h 16 mainframe-16.svg -o mainframe-16.png
rsvg-convert -w 32 -h 32 mainframe.svg -o mainframe-32.png

# Bitmaps 138 and 146: 24-bit BMP files, as the picture statics expect.
bitmap() {
  rsvg-convert -w "$2" -h "$3" "$1.svg" -o "$tmp/$4.png"
  convert "$tmp/$4.png" -background white -flatten -type TrueColor "BMP3:$4.bmp"
}
# Each also drawn for the screen scales the Windows program carries it at (kWin32BitmapScales),
# its size rounded half up as the program rounds it.
pictures() {
  bitmap "$1" "$2" "$3" "$1"
  for scale in 125 150 200; do
    bitmap "$1" $((($2 * scale + 50) / 100)) $((($3 * scale + 50) / 100)) "$1-$scale"
  done
}
pictures main-picture 128 70
pictures about-picture 280 142
