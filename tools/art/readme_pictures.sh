#!/bin/sh
# The README's strip of the game: the title, a run in each of the three
# sceneries (an autoplayed run, seed 3, photographed at 223 m, 483 m and
# 778 m) and the result screen, each drawn by `kettle --headless
# --screenshot` at 640 x 960, put side by side at 240 x 360.
#   tools/art/readme_pictures.sh [build dir] [out png]
set -eu
repo=$(cd "$(dirname "$0")/../.." && pwd)
kettle="${1:-$repo/build}/kettle"
out="${2:-$repo/docs/screens.jpg}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM

shot() {  # name, then kettle options; each in its own save directory
    name=$1; shift
    "$kettle" --headless --device 640x960 --writable-dir "$tmp/$name" --screenshot "$tmp/$name.png" "$@" >/dev/null 2>&1
}
shot title --seed 3 --frames 150 &
shot morning --seed 3 --autoplay --runs 1 --frames 1500 &
shot sunset --seed 3 --autoplay --runs 1 --frames 3000 &
shot night --seed 3 --autoplay --runs 1 --frames 4700 &
shot result --seed 1 --autoplay --runs 1 &
wait
for f in title morning sunset night result; do [ -s "$tmp/$f.png" ] || { echo "readme_pictures: no $f.png" >&2; exit 1; }; done
montage "$tmp/title.png" "$tmp/morning.png" "$tmp/sunset.png" "$tmp/night.png" "$tmp/result.png" \
    -tile 5x1 -geometry 240x360+4+0 -background white -strip -quality 85 "$out"
echo "readme_pictures: wrote $out"
