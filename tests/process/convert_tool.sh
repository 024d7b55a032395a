#!/usr/bin/env bash
# The headless converter converts a small clip into a playable MP4 named after
# it, prints its step times, and refuses a file it cannot read with status 1.
set -euo pipefail
build="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_RUNTIME_DIR" "$home/out" && chmod 700 "$XDG_RUNTIME_DIR"
tool="$build/tools/mirlonda-convert/mirlonda-convert"

ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=160x120:rate=25:duration=2 \
  -f lavfi -i sine=duration=2 -ac 2 "$home/little clip.avi"
"$tool" "$home/little clip.avi" "$home/out" 10 90 >"$home/steps.txt" 2>"$home/log.txt"
grep -q '^total: ' "$home/steps.txt" || { echo "no total"; cat "$home/steps.txt"; exit 1; }
grep -q '^cut kept range: ' "$home/steps.txt" || { echo "no cut"; cat "$home/steps.txt"; exit 1; }
codec=$(ffprobe -v error -select_streams v -show_entries stream=codec_name -of csv=p=0 "$home/out/little clip.mp4")
[ "$codec" = h264 ] || { echo "result codec: $codec"; exit 1; }

status=0
"$tool" "$home/missing.avi" "$home/out" >/dev/null 2>"$home/log2.txt" || status=$?
[ "$status" = 1 ] || { echo "missing source gave status $status"; exit 1; }
grep -q '^Error: ' "$home/log2.txt" || { echo "no Error alert"; cat "$home/log2.txt"; exit 1; }
echo ok
