#!/usr/bin/env bash
# mirlonda-convert stopped by SIGINT, SIGTERM or SIGHUP (while it extracts
# frames, filters them, or writes the result) ends with 128 + the signal,
# leaves neither its private working folder nor an unfinished result, and no
# ffmpeg behind.
set -euo pipefail
build="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=offscreen
export TMPDIR="$home/tmp"
mkdir -p "$XDG_RUNTIME_DIR" "$TMPDIR" && chmod 700 "$XDG_RUNTIME_DIR"
tool="$build/tools/mirlonda-convert/mirlonda-convert"

clip="$home/clip.mp4"
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=640x480:rate=25:duration=12 \
  -f lavfi -i sine=duration=12 -ac 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "$clip"

# wait_for CONDITION: polls it for up to 60 s while the tool runs.
wait_for() {
  for _ in $(seq 1 1200); do
    eval "$1" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}
frames() { find "$TMPDIR" -name 'output_*.jpg' 2>/dev/null | wc -l; }
filtered() { find "$TMPDIR" -name 'w_output_*.jpg' 2>/dev/null | wc -l; }
partial() { ls -A "$out" | grep -q '^\.mirlonda-'; }

# Job control: a background job of a script would otherwise start with
# SIGINT ignored, which the tool respects.
set -m
for case in "INT frames" "TERM filtering" "HUP result"; do
  set -- $case
  signal=$1 moment=$2
  out="$home/out-$signal"
  mkdir -p "$out"
  "$tool" "$clip" "$out" >"$home/steps.txt" 2>"$home/log.txt" & pid=$!
  case "$moment" in
    frames) wait_for '[ "$(frames)" -gt 0 ]' ;;
    filtering) wait_for '[ "$(filtered)" -gt 0 ]' ;;
    result) wait_for partial ;;
  esac || { echo "SIG$signal: the moment '$moment' never came"; cat "$home/log.txt"; exit 1; }
  children=$(pgrep -P "$pid" || true)
  kill -s "$signal" "$pid"
  status=0
  wait "$pid" || status=$?
  number=$(kill -l "$signal")
  [ "$status" -eq $((128 + number)) ] || { echo "SIG$signal: status $status"; cat "$home/log.txt"; exit 1; }
  left=$(ls -A "$TMPDIR")
  [ -z "$left" ] || { echo "SIG$signal: left in the temporary folder: $left"; exit 1; }
  [ -z "$(ls -A "$out")" ] || { echo "SIG$signal: left in the output folder:"; ls -A "$out"; exit 1; }
  for child in $children; do
    [ ! -e "/proc/$child" ] || { echo "SIG$signal: child $child still there"; exit 1; }
  done
  echo "SIG$signal during $moment: status $status, nothing left"
done

# A signal ignored when the tool starts stays ignored (nohup and SIGHUP).
out="$home/out-nohup"
mkdir -p "$out"
nohup "$tool" "$clip" "$out" >"$home/steps.txt" 2>"$home/log.txt" & pid=$!
wait_for '[ "$(frames)" -gt 0 ]' || { echo "nohup: no frames"; cat "$home/log.txt"; exit 1; }
kill -s HUP "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] && [ -s "$out/clip.mp4" ] || { echo "nohup: status $status"; cat "$home/log.txt"; exit 1; }
echo "SIGHUP under nohup: ignored, converted"
