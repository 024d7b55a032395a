#!/usr/bin/env bash
# The looks measured as a person comparing them with the source would, with
# the measures of ink_metrics.py and motion_metrics.py (LOOK_MEASURES, by
# default /work/shared/tools/looks; python3-opencv and python3-numpy):
#
#   bench/look_measures.sh BUILD_DIR [OTHER_BUILD_DIR...]
#
# Every build folder (this one, and for before/after figures others built
# from other revisions, e.g. from `git archive main`) is measured in the same
# run, one after the other for each picture and clip:
# - portraits (scripts/fetch-photos.sh: astronaut, chelsea) scaled to 1080
#   lines through each look at its defaults, and the presets of PRESETS
#   (default 17-24, the sketch presets): coverage, white, line, stray,
#   darkgrey of ink_metrics.py;
# - real footage (scripts/fetch-clips.sh: cockatoo.mp4, vtest.avi,
#   balle-jbart.mp4), the first FRAMES frames (default 48) as a lossless
#   source, rendered by the build's mirlonda-render with each look:
#   flicker, mc and bitrate over a bare x264 transcode at the same settings
#   (motion_metrics.py).
# Results and pictures stay in WORK (default a new folder /tmp/mirlonda-look-measures.XXXXXX,
# so that runs side by side do not overwrite each other; its name is printed).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
measures="${LOOK_MEASURES:-/work/shared/tools/looks}"
work="${WORK:-$(mktemp -d /tmp/mirlonda-look-measures.XXXXXX)}"
echo "results and pictures in $work" >&2
frames="${FRAMES:-48}"
presets="${PRESETS:-17 18 19 20 21 22 23 24}"
clips_wanted="${CLIPS:-cockatoo.mp4 vtest.avi balle-jbart.mp4}"
photos_wanted="${PHOTOS:-astronaut.png chelsea.png}"
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [OTHER_BUILD_DIR...]" >&2; exit 2; }
builds=()
for b in "$@"; do
    b="$(cd "$b" && pwd)"
    [ -x "$b/mirlonda-render" ] && [ -x "$b/bench/look_still" ] ||
        { echo "$b: build mirlonda-render and bench/look_still first (cmake --build $b)" >&2; exit 1; }
    builds+=("$b")
done
label() { echo "$(basename "$(dirname "$1")")/$(basename "$1")"; }
type_of() { case "$1" in cartoon) echo 1 ;; toon) echo 2 ;; *) echo 3 ;; esac; }
photos="$("$here/scripts/fetch-photos.sh")"
clips="$("$here/scripts/fetch-clips.sh")"
mkdir -p "$work"

echo "# portraits at 1080 lines: NAME coverage white line stray darkgrey"
for photo in $photos_wanted; do
    results=()
    for i in "${!builds[@]}"; do
        b="${builds[$i]}"
        for look in cartoon toon sketch; do
            out="$work/b$i-${photo%.*}-$look.png"
            "$b/bench/look_still" "$photos/$photo" "$out" --lines 1080 --set "u_Type=$(type_of "$look")"
            results+=("$out")
        done
        for p in $presets; do
            out="$work/b$i-${photo%.*}-preset$p.png"
            "$b/bench/look_still" "$photos/$photo" "$out" --lines 1080 --preset "$p"
            results+=("$out")
        done
    done
    source="$work/b0-${photo%.*}-cartoon.source.png"
    /usr/bin/python3 "$measures/ink_metrics.py" "$source" "${results[@]}"
done
for i in "${!builds[@]}"; do echo "# b$i = $(label "${builds[$i]}")"; done

echo "# real footage, $frames frames"
for clip in $clips_wanted; do
    name="${clip%.*}"
    src="$work/$name.src.mkv"
    ffmpeg -v error -y -i "$clips/$clip" -frames:v "$frames" -an -c:v ffv1 "$src"
    ffmpeg -v error -y -i "$src" -c:v libx264 -preset fast -crf 23 -pix_fmt yuv420p "$work/$name.bare.mp4"
    results=()
    for i in "${!builds[@]}"; do
        for look in cartoon toon sketch; do
            out="$work/b$i-$name-$look.mp4"
            "${builds[$i]}/mirlonda-render" -q -y --effect "$look" -o "$out" "$src"
            results+=("$out")
        done
    done
    /usr/bin/python3 "$measures/motion_metrics.py" "$src" - "$work/$name.bare.mp4" 0 "${results[@]}"
done
