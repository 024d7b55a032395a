#!/usr/bin/env bash
# Drives the real application in a real X window (Xvfb): opens a generated
# clip through the real open panel, waits for the preset strip to fill,
# clicks the third preset thumbnail, drags the saturation slider, and saves
# a screenshot of the screen into the build folder (screenshot-preview.png).
set -euo pipefail
build="$1"
source "$(dirname "${BASH_SOURCE[0]}")/real-window.bash"

clip="$home/clips/Preview Clip.MOV"
mkdir -p "$home/clips"
make_clip "$clip" 320x240 6 0

export session_helpers="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/window-session.bash"
cat > "$home/session.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
source "$session_helpers"
build="$1" clip="$2" log="$3"
start_app "$build" "$log" "$build/screenshot-preview.png"
sleep 1
# The Open button at the top of the controls side.
xdotool mousemove --window "$win" 935 40 click 1
open_through_panel "$win" "$clip" || fail "the open panel did not appear"
# One second to the first frame, then 24 thumbnails 0.1 second apart.
sleep 5
# The third thumbnail of the strip below the preview.
xdotool mousemove --window "$win" 482 680 click 1
sleep 0.5
# Drag the saturation slider's handle to the right.
xdotool mousemove --window "$win" 1008 246 mousedown 1
for x in 1020 1035 1050 1065 1080; do xdotool mousemove --window "$win" $x 246; sleep 0.05; done
xdotool mouseup 1
sleep 1.5
import -window root "$build/screenshot-preview.png"
grep -qx '3.000000' "$log" || fail "the strip click did not choose preset 3"
# The preview and the strip show pictures, not their empty backgrounds.
preview=$(convert "$build/screenshot-preview.png" -crop 700x450+80+80 +repage -colorspace Gray -format '%[fx:standard_deviation]' info:)
strip=$(convert "$build/screenshot-preview.png" -crop 560x80+20+640 +repage -colorspace Gray -format '%[fx:standard_deviation]' info:)
echo "picture contrast: preview $preview, strip $strip"
awk -v p="$preview" -v s="$strip" 'BEGIN { exit !(p > 0.05 && s > 0.05) }' || fail "the preview or the strip stayed empty"
xdotool mousemove --window "$win" 600 20 click 1
xdotool windowfocus --sync "$win" || true
xdotool key ctrl+q
for _ in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then kill $pid; fail "Quit did not end the process"; fi
status=0
wait $pid || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
INNER
chmod +x "$home/session.sh"
run_session "$home/session.sh" "$build" "$clip" "$home/app.log" || {
  echo "--- application log"; cat "$home/app.log"; exit 1; }
echo "--- application log"
cat "$home/app.log"
