#!/usr/bin/env bash
# Launches the real application in a real X window (Xvfb), finds the window
# titled "Mirlonda", takes a screenshot into the build folder, quits with
# Ctrl+Q and checks that the process ended with status 0.
set -euo pipefail
build="$1"
source "$(dirname "${BASH_SOURCE[0]}")/real-window.bash"

cat > "$home/session.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
build="$1"
"$build/mirlonda" & pid=$!
win=$(timeout 30 xdotool search --sync --onlyvisible --name '^Mirlonda$' | head -n 1)
[ -n "$win" ] || { echo "no window titled Mirlonda"; kill $pid; exit 1; }
sleep 1
import -window root "$build/screenshot-startup.png"
# The window never gets smaller than 800 x 600, even without a window manager.
xdotool windowsize "$win" 700 500
sleep 1
geometry=$(xdotool getwindowgeometry "$win")
echo "$geometry"
size=$(echo "$geometry" | sed -n 's/.*Geometry: \([0-9]*x[0-9]*\).*/\1/p')
[ "$size" = "800x600" ] || { echo "window resized to $size, expected 800x600"; kill $pid; exit 1; }
import -window root "$build/screenshot-800x600.png"
# No window manager runs under Xvfb: give the window the focus, then type.
xdotool mousemove --window "$win" 600 20 click 1
xdotool windowfocus --sync "$win" || true
xdotool key ctrl+q
status=0
for _ in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then echo "Quit did not end the process"; kill $pid; exit 1; fi
wait $pid || status=$?
echo "exit status $status"
[ "$status" -eq 0 ]
INNER
chmod +x "$home/session.sh"
run_session "$home/session.sh" "$build"
