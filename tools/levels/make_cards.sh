#!/bin/sh
# Renders the three levels from the title camera and writes the menu cards' pictures,
# content/ui/card_level{0,1,2}.png (440 x 330). Needs a display (Xvfb is fine) and `convert` (ImageMagick) to read PNG as PPM:
#     DISPLAY=:99 tools/levels/make_cards.sh build/release/holdline
set -e
game=${1:-build/release/holdline}
root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
(cd "$tmp" && SDL_AUDIODRIVER=dummy "$root/$game" --scenario "$root/tools/levels/cards.scn" --window)
mkdir -p "$root/content/ui"
for n in 0 1 2; do
    convert "$tmp/card_level$n.png" ppm:- | python3 "$root/tools/levels/shrink_png.py" "$root/content/ui/card_level$n.png"
done
rm -rf "$tmp"
