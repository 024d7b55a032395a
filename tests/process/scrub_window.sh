#!/usr/bin/env bash
# Drives the real application in a real X window (Xvfb): opens a 720p clip
# with keyframes 9.6 seconds apart (as phones write them), drags the position
# slider with the mouse between the keyframes and takes screenshots while
# the button is still down: the preview must change during the drag, and
# once more after the release; no child of the application is left as a
# zombie. Then clicks the third preset thumbnail and checks
# that the strip marks it. Screenshots go into the build folder
# (screenshot-scrub-*.png, screenshot-strip-mark.png).
set -euo pipefail
build="$1"
source "$(dirname "${BASH_SOURCE[0]}")/real-window.bash"

clip="$home/clips/scrub clip.mp4"
mkdir -p "$home/clips"
make_clip "$clip" 1280x720 12 0 -g 240 -keyint_min 240 -sc_threshold 0

export session_helpers="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/window-session.bash"
cat > "$home/session.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
source "$session_helpers"
build="$1" clip="$2" log="$3"
start_app "$build" "$log" "$build/screenshot-scrub-failed.png"
sleep 1
xdotool mousemove --window "$win" 935 40 click 1
open_through_panel "$win" "$clip" || fail "the open panel did not appear"
# The first frame after one second; the keyframes decode meanwhile.
sleep 5
preview() { convert "$1" -crop 826x552+12+31 +repage -resize 25% "$2"; }
differs() { # prints the normalised RMSE between two pictures
  { compare -metric RMSE "$1" "$2" null: 2>&1 || true; } | sed -n 's/.*(\(.*\)).*/\1/p'
}
import -window root "$build/screenshot-scrub-before.png"
# The position slider's handle sits at 10 % of its groove (x 14 to 744, y 620).
xdotool mousemove --window "$win" 91 620 mousedown 1
for x in 120 160 200 240 280 320; do xdotool mousemove --window "$win" $x 620; sleep 0.03; done
sleep 1.2 # the exact frame, also on a loaded machine
import -window root "$build/screenshot-scrub-drag1.png"
# Still before the second keyframe (at 80 % of the groove).
for x in 360 400 440 480 520; do xdotool mousemove --window "$win" $x 620; sleep 0.03; done
sleep 1.2 # the exact frame, also on a loaded machine
import -window root "$build/screenshot-scrub-drag2.png"
xdotool mouseup 1
sleep 1.5
import -window root "$build/screenshot-scrub-after.png"
cd "$(dirname "$log")"
for s in before drag1 drag2 after; do preview "$build/screenshot-scrub-$s.png" "p-$s.png"; done
d1=$(differs p-before.png p-drag1.png); d2=$(differs p-drag1.png p-drag2.png); d3=$(differs p-drag2.png p-after.png)
echo "preview changes: before->drag1 $d1, drag1->drag2 $d2, drag2->release $d3"
awk -v a="$d1" -v b="$d2" 'BEGIN { exit !(a > 0.01 && b > 0.01) }' || fail "the preview did not follow the drag"
# Every child that ended has been reaped (the scrub decoder's overview ends
# by itself after opening).
zombies=$(ps --ppid "$pid" -o stat= | grep -c '^Z' || true)
[ "$zombies" -eq 0 ] || fail "$zombies children of the application are zombies"

# Wait for the strip, click the third thumbnail: it gets the mark.
sleep 3
xdotool mousemove --window "$win" 482 680 click 1
sleep 0.5
import -window root "$build/screenshot-strip-mark.png"
mark() { # the share of mark-coloured pixels in a strip slot
  convert "$build/screenshot-strip-mark.png" -crop "150x3+$(($1 + 20))+635" +repage \
    -fx 'abs(r - 1) < 0.08 && abs(g - 0.55) < 0.08 && b < 0.08' -format '%[fx:mean]' info:
}
third=$(mark $((12 + 380))); second=$(mark $((12 + 190)))
echo "mark share: third slot $third, second slot $second"
awk -v t="$third" -v s="$second" 'BEGIN { exit !(t > 0.5 && s < 0.05) }' || fail "the strip does not mark the preset in use"
grep -qx '3.000000' "$log" || fail "the strip click did not choose preset 3"
xdotool mousemove --window "$win" 600 20 click 1
xdotool windowfocus --sync "$win" || true
xdotool key ctrl+q
for _ in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then kill $pid; fail "Quit did not end the process"; fi
INNER
chmod +x "$home/session.sh"
run_session "$home/session.sh" "$build" "$clip" "$home/app.log" || {
  echo "--- application log"; cat "$home/app.log"; exit 1; }
