#!/bin/sh
# Fetches the sample photographs of Debian's python3-skimage package into a
# cache folder (default ~/.cache/mirlonda/photos, or $1) for the gallery of
# mirlonda-contact-sheet and for bench_look. The pictures are never part of
# the repository. Prints the folder.
set -eu
dest=${1:-${XDG_CACHE_HOME:-$HOME/.cache}/mirlonda/photos}
names="astronaut.png coffee.png chelsea.png rocket.jpg motorcycle_left.png"
have=1
for n in $names; do [ -f "$dest/$n" ] || have=0; done
if [ "$have" = 1 ]; then
    echo "$dest"
    exit 0
fi
command -v apt-get >/dev/null || { echo "fetch-photos: apt-get is needed (Debian or a derivative)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download python3-skimage >/dev/null 2>&1) ||
    { echo "fetch-photos: 'apt-get download python3-skimage' failed: run apt-get update, check the network" >&2; exit 1; }
dpkg -x "$work"/python3-skimage_*.deb "$work/x"
mkdir -p "$dest"
for n in $names; do
    src=$(find "$work/x" -path "*skimage/data/$n" | head -n 1)
    [ -n "$src" ] || { echo "fetch-photos: $n is missing from python3-skimage" >&2; exit 1; }
    cp "$src" "$dest/$n"
done
echo "$dest"
