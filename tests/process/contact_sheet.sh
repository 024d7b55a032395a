#!/usr/bin/env bash
# Renders a generated picture into a contact sheet with the real tool and
# checks the sheet's size (8 columns of 160 and 4 rows of 120 with gaps and captions);
# an unreadable input must fail with a message and write nothing.
set -euo pipefail
build="$1"
tool="$build/tools/contact-sheet/mirlonda-contact-sheet"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=1 -frames:v 1 "$work/frame.png"
"$tool" --width 160 "$work/frame.png" "$work/sheet.png" >/dev/null
size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$work/sheet.png")
[ "$size" = "1352,680" ] || { echo "unexpected sheet size $size"; exit 1; }

# The gallery: each picture at its own size in one row with the three
# effects and two presets (6 cells of 320 and 200 wide, rows 240 and 150 high).
ffmpeg -v error -f lavfi -i testsrc2=size=200x150:rate=1 -frames:v 1 "$work/small.png"
"$tool" --gallery --presets 2,18 "$work/gallery.png" "$work/frame.png" "$work/small.png" >/dev/null
size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$work/gallery.png")
[ "$size" = "1976,494" ] || { echo "unexpected gallery size $size"; exit 1; }
if "$tool" --gallery --presets 25 "$work/g2.png" "$work/frame.png" 2>"$work/err.txt"; then
  echo "preset 25 was accepted"; exit 1
fi
grep -q "presets takes preset numbers from 1 to 24" "$work/err.txt" || { cat "$work/err.txt"; exit 1; }

echo "not a picture" > "$work/bad.png"
if "$tool" "$work/bad.png" "$work/bad-sheet.png" 2>"$work/err.txt"; then
  echo "an unreadable picture was accepted"; exit 1
fi
grep -q "cannot read the picture" "$work/err.txt" || { cat "$work/err.txt"; exit 1; }
[ ! -e "$work/bad-sheet.png" ] || { echo "a sheet was written for a bad input"; exit 1; }
echo ok
