#!/usr/bin/env bash
# The main window in a real X window (Xvfb) at five sizes: the smallest
# (800 x 600), a full 1920 x 1080 screen (maximised; there is no window
# manager, so the window is sized to the screen), the usual size at 2x scale,
# and the opening size on screens that are small for their scale (1920 x 1080
# at 1.5, 2560 x 1440 at 2), where the window must open inside the screen. Each run takes a screenshot before a video is open (disabled
# controls) and one after opening a clip with Ctrl+O, into the build folder
# (screenshot-layout-*.png), and checks that the preview shows the picture.
set -euo pipefail
build="$1"
source "$(dirname "${BASH_SOURCE[0]}")/real-window.bash"

clip="$home/clips/layout clip.mp4"
mkdir -p "$home/clips"
make_clip "$clip" 1280x720 10 0

export session_helpers="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/window-session.bash"
cat > "$home/session.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
source "$session_helpers"
build="$1" clip="$2" log="$3" name="$4" size="$5" screen="$6"
start_app "$build" "$log" "$build/screenshot-layout-$name-failed.png"
[ "$size" = "-" ] || xdotool windowsize "$win" ${size/x/ }
sleep 1.5
import -window root "$build/screenshot-layout-$name-empty.png"
xdotool mousemove --window "$win" 5 5 click 1
xdotool windowfocus --sync "$win" || true
xdotool key ctrl+o
open_through_panel "$win" "$clip" || fail "the open panel did not appear"
sleep 5
import -window root "$build/screenshot-layout-$name.png"
geometry=$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: //p')
echo "$name: window $geometry"
w=${geometry%x*} h=${geometry#*x}
# The window opens inside its screen, at any scale factor.
[ "$w" -le "${screen%x*}" ] && [ "$h" -le "${screen#*x}" ] || fail "the window ($geometry) is larger than the screen ($screen)"
# The preview: the middle of the left part of the window.
contrast=$(convert "$build/screenshot-layout-$name.png" -crop "$((w / 3))x$((h / 3))+$((w / 6))+$((h / 4))" +repage \
  -colorspace Gray -format '%[fx:standard_deviation]' info:)
echo "$name: preview contrast $contrast"
awk -v c="$contrast" 'BEGIN { exit !(c > 0.05) }' || fail "the preview stayed empty"
kill $pid
wait $pid 2>/dev/null || true
INNER
chmod +x "$home/session.sh"
# name, screen, window size ("-" keeps the usual size), scale factor
while read -r name screen size scale; do
  QT_SCALE_FACTOR=$scale xvfb-run -a -s "-screen 0 ${screen}x24 -nolisten tcp" \
    "$home/session.sh" "$build" "$clip" "$home/app-$name.log" "$name" "$size" "$screen" || {
    echo "--- application log"; cat "$home/app-$name.log"; exit 1; }
done <<'RUNS'
800x600 1280x900 800x600 1
maximised 1920x1080 1920x1080 1
scale2 2560x1700 - 2
scale15-hd 1920x1080 - 1.5
scale2-qhd 2560x1440 - 2
RUNS
