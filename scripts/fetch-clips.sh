#!/bin/sh
# Fetches real camera footage from Debian packages into a cache folder
# (default ~/.cache/mirlonda/clips, or $1) for bench/look_measures.sh:
# python3-imageio's cockatoo.mp4 (soft 720p), python3-mecavideo's
# balle-jbart.mp4 and opencv-doc's vtest.avi (a street with people walking).
# The clips are never part of the repository. Prints the folder.
set -eu
dest=${1:-${XDG_CACHE_HOME:-$HOME/.cache}/mirlonda/clips}
# package:path inside it
wanted="python3-imageio:imageio/resources/images/cockatoo.mp4
python3-mecavideo:pymecavideo/data/video/balle-jbart.mp4
opencv-doc:examples/data/vtest.avi"
command -v apt-get >/dev/null || { echo "fetch-clips: apt-get is needed (Debian or a derivative)" >&2; exit 1; }
mkdir -p "$dest"
echo "$wanted" | while IFS=: read -r package path; do
    name=$(basename "$path")
    [ -f "$dest/$name" ] && continue
    work=$(mktemp -d)
    (cd "$work" && apt-get download "$package" >/dev/null 2>&1) ||
        { rm -rf "$work"; echo "fetch-clips: 'apt-get download $package' failed: run apt-get update, check the network" >&2; exit 1; }
    dpkg -x "$work"/"$package"_*.deb "$work/x"
    found=$(find "$work/x" -path "*$path*" | head -n 1)
    if [ -z "$found" ]; then
        rm -rf "$work"
        echo "fetch-clips: $path is missing from $package" >&2
        exit 1
    fi
    # opencv-doc may ship it compressed
    case "$found" in
    *.gz) gzip -dc "$found" >"$dest/$name" ;;
    *) cp "$found" "$dest/$name" ;;
    esac
    rm -rf "$work"
done
echo "$dest"
