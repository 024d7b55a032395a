#!/usr/bin/env bash
# Opening a video from outside the window, in a real X window (Xvfb):
#  1. `mirlonda CLIP` (a relative path, as a shell or "Open With" gives it)
#     shows the clip's frame in the preview without the open panel;
#  2. a file dragged from another program (a stand-in for a file manager,
#     dragged with the real mouse through XDND) and dropped onto the window
#     opens it.
# The window also shows the application's icon.
# Screenshots go to the build folder (screenshot-open-argument.png,
# screenshot-open-drop.png).
set -euo pipefail
build="$(cd "$1" && pwd)"
source "$(dirname "${BASH_SOURCE[0]}")/real-window.bash"

mkdir -p "$home/clips"
make_clip "$home/clips/From Outside.mp4" 320x240 6 0

cat > "$home/session.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
build="$1" home="$2"
pid=""
fail() { echo "FAIL: $1"; import -window root "$build/screenshot-open-failed.png" || true; [ -z "$pid" ] || kill $pid 2>/dev/null || true; exit 1; }
# The preview side shows a picture, not its plain background.
preview_contrast() {
  import -window root "$1"
  convert "$1" -crop 600x380+80+80 +repage -colorspace Gray -format '%[fx:standard_deviation]' info:
}
# Waits up to 10 s for the preview to show a picture; its contrast in $c.
wait_until_shown() {
  for _ in $(seq 1 40); do
    c=$(preview_contrast "$1")
    awk -v c="$c" 'BEGIN { exit !(c > 0.05) }' && return 0
    sleep 0.25
  done
  return 1
}
windows_other_than() { xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$1" || true; }
quit() {
  xdotool mousemove --window "$1" 600 20 click 1
  xdotool windowfocus --sync "$1" || true
  xdotool key ctrl+q
  for _ in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill -0 $pid 2>/dev/null && fail "Quit did not end the process"
  wait $pid || fail "the application ended with status $?"
  pid=""
}

# 1. The file on the command line.
(cd "$home/clips" && exec "$build/mirlonda" "From Outside.mp4") 2>"$home/argument.log" & pid=$!
win=$(timeout 30 xdotool search --sync --onlyvisible --name '^Mirlonda$' | head -n 1)
[ -n "$win" ] || fail "no window titled Mirlonda"
wait_until_shown "$build/screenshot-open-argument.png" || fail "the clip given on the command line was not shown (contrast $c)"
[ -z "$(windows_other_than "$win")" ] || fail "a panel or an alert opened"
echo "command line: the preview shows the clip (contrast $c)"
# The window carries the application's icon (several sizes of it).
icons=$(xprop -id "$win" _NET_WM_ICON | grep -c 'Icon (' || true)
[ "$icons" -ge 4 ] || fail "the window has no icon (_NET_WM_ICON holds $icons pictures)"
echo "window icon: $icons sizes"
quit "$win"

# 2. A drop from another program.
"$build/mirlonda" 2>"$home/drop.log" & pid=$!
win=$(timeout 30 xdotool search --sync --onlyvisible --name '^Mirlonda$' | head -n 1)
[ -n "$win" ] || fail "no window titled Mirlonda"
sleep 1
c=$(preview_contrast "$build/screenshot-open-drop.png")
awk -v c="$c" 'BEGIN { exit !(c < 0.01) }' || fail "the preview is not empty before the drop (contrast $c)"
"$build/tests/mirlonda_drag_source" "$home/clips/From Outside.mp4" >"$home/source.out" 2>/dev/null & source_pid=$!
src=$(timeout 30 xdotool search --sync --onlyvisible --name '^drag-source$' | head -n 1)
[ -n "$src" ] || fail "the drag source did not appear"
sleep 0.5
xdotool mousemove --window "$src" 45 30 mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove --window "$win" $((700 - step * 40)) $((600 - step * 30)); sleep 0.1
done
sleep 0.3
xdotool mouseup 1
for _ in $(seq 1 50); do kill -0 $source_pid 2>/dev/null || break; sleep 0.1; done
kill $source_pid 2>/dev/null || true
echo "drag source: $(cat "$home/source.out")"
grep -q 'drop accepted' "$home/source.out" || fail "the window did not take the drop"
wait_until_shown "$build/screenshot-open-drop.png" || fail "the dropped clip was not shown (contrast $c)"
echo "drop: the preview shows the clip (contrast $c)"
quit "$win"
INNER
chmod +x "$home/session.sh"
run_session "$home/session.sh" "$build" "$home" || {
  for f in argument drop; do [ -f "$home/$f.log" ] && { echo "--- $f log"; cat "$home/$f.log"; }; done; exit 1; }
