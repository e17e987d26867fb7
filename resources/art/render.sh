#!/bin/sh
# Re-renders the committed pictures from their SVG sources. The build embeds the rendered files
# as they are, so run this after changing an SVG and commit both.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Icon 128: the 16 px size has its own pixel-drawn source.
rsvg-convert -w 16 -h 16 mainframe-16.svg -o mainframe-16.png
rsvg-convert -w 32 -h 32 mainframe.svg -o mainframe-32.png

# Bitmaps 138 and 146: 24-bit BMP files, as the picture statics expect.
bitmap() {
  rsvg-convert -w "$2" -h "$3" "$1.svg" -o "$tmp/$1.png"
  convert "$tmp/$1.png" -background white -flatten -type TrueColor "BMP3:$1.bmp"
}
bitmap main-picture 128 70
bitmap about-picture 280 142
