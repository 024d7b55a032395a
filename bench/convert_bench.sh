#!/usr/bin/env bash
# Times a whole conversion of a 20-second 1080p 30 fps clip with sound
# through the application's own job (tools/mirlonda-convert), step by step,
# against a bare `ffmpeg -i clip.mp4 out.mp4` of the same clip in the same run;
# once whole and once trimmed to 20-60 % (which encodes twice).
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
report() { # TITLE STEPS_FILE WHOLE_SECONDS
  echo "$1"
  while IFS=: read -r name value; do
    s=${value% s}
    printf '  %-26s %8.2f s  %6.2f x baseline\n' "$name" "$s" "$(calc "$s / $baseline")"
  done <"$2"
  printf '  %-26s %8.2f s  %6.2f x baseline\n' "process (with start-up)" "$3" "$(calc "$3 / $baseline")"
}

printf 'baseline ffmpeg -i clip.mp4 out.mp4: %.2f s\n' "$baseline"
for range in "0 100" "20 60"; do
  t0=$(date +%s.%N)
  # shellcheck disable=SC2086 # the range is two arguments
  "$convert" "$clip" "$scratch/out" $range >"$scratch/steps.txt" 2>"$scratch/log.txt" \
    || { cat "$scratch/log.txt" >&2; exit 1; }
  t1=$(date +%s.%N)
  report "conversion, kept range ${range/ /-} %:" "$scratch/steps.txt" "$(calc "$t1 - $t0")"
done
