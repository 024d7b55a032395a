#!/usr/bin/env bash
# Times a whole conversion of a 20-second 1080p 30 fps clip with sound
# through the application's own job (tools/mirlonda-convert), step by step,
# against a bare `ffmpeg -i clip.mp4 out.mp4` of the same clip in the same run.
#
#   bench/convert_bench.sh [BUILD_DIR]      (default: build)
#
# Runs in a temporary HOME, so the real working folder is never touched.
set -euo pipefail

build=${1:-build}
convert="$build/tools/mirlonda-convert/mirlonda-convert"
[[ -x $convert ]] || { echo "build $convert first" >&2; exit 2; }
convert=$(cd "$(dirname "$convert")" && pwd)/$(basename "$convert")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$scratch/out" && chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen

clip="$scratch/clip.mp4"
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=20 \
  -f lavfi -i sine=frequency=440:sample_rate=44100:duration=20 -ac 2 \
  -c:v libx264 -pix_fmt yuv420p -c:a aac "$clip"

calc() { awk "BEGIN { print $1 }"; }
seconds() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null 2>&1; t1=$(date +%s.%N); calc "$t1 - $t0"; }

baseline=$(seconds ffmpeg -nostdin -v error -i "$clip" "$scratch/out/baseline.mp4")
t0=$(date +%s.%N)
"$convert" "$clip" "$scratch/out" >"$scratch/steps.txt"
t1=$(date +%s.%N)
whole=$(calc "$t1 - $t0")

printf 'baseline ffmpeg -i clip.mp4 out.mp4: %.2f s\n' "$baseline"
while IFS=: read -r name value; do
  s=${value% s}
  printf '%-28s %8.2f s  %6.2f x baseline\n' "$name" "$s" "$(calc "$s / $baseline")"
done <"$scratch/steps.txt"
printf '%-28s %8.2f s  %6.2f x baseline\n' "process (with start-up)" "$whole" "$(calc "$whole / $baseline")"
