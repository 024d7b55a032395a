#!/usr/bin/env bash
# Drives a whole conversion in the real application under Xvfb: opens a
# generated clip through the open panel, presses Save, chooses a folder in the
# folder panel, waits for the "Success" alert (screenshot-save.png in the build
# folder), closes it, and checks the MP4 with ffprobe.
set -euo pipefail
build="$1"
source "$(dirname "${BASH_SOURCE[0]}")/real-window.bash"
mkdir -p "$home/out"

clip="$home/clip.mp4"
make_clip "$clip" 320x240 3 1

export session_helpers="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/window-session.bash"
cat > "$home/session.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
build="$1" clip="$2" out="$3" log="$4"
source "$session_helpers"
"$build/mirlonda" 2>"$log" & pid=$!
fail() { echo "$1"; import -window root "$build/screenshot-save.png" || true; kill $pid 2>/dev/null || true; exit 1; }
win=$(timeout 30 xdotool search --sync --onlyvisible --name '^Mirlonda$' | head -n 1)
[ -n "$win" ] || fail "no window titled Mirlonda"
sleep 1
gone() { for _ in $(seq 1 75); do xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$1" || return 0; sleep 0.2; done; return 1; }

xdotool mousemove --window "$win" 935 40 click 1           # Open
panel=$(other '.') || fail "the open panel did not appear"
sleep 0.5
xdotool windowfocus --sync "$panel" || true
xdotool type --delay 5 "$clip"
xdotool key Return
gone "$panel" || fail "the open panel did not close"
sleep 2                                                    # the first frame after one second

xdotool mousemove --window "$win" 1093 40 click 1          # Save
panel=$(other '.') || fail "the folder panel did not appear"
sleep 0.5
xdotool windowfocus --sync "$panel" || true
xdotool type --delay 5 "$out/"
xdotool key Return                                         # into the folder
sleep 0.5
xdotool key Return                                         # choose it
gone "$panel" || fail "the folder panel did not close"

alert=$(for _ in $(seq 1 10); do other '^Success$' && break; done) || fail "no Success alert"
sleep 0.5
import -window root "$build/screenshot-save.png"
xdotool windowfocus --sync "$alert" || true
xdotool key Escape                                         # Close
gone "$alert" || fail "the alert did not close"

xdotool mousemove --window "$win" 600 20 click 1
xdotool windowfocus --sync "$win" || true
xdotool key ctrl+q
for _ in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && fail "Quit did not end the process"
status=0
wait $pid || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
INNER
chmod +x "$home/session.sh"
run_session "$home/session.sh" "$build" "$clip" "$home/out" "$home/app.log" || {
  echo "--- application log"; tail -n 40 "$home/app.log"; exit 1; }

result="$home/out/clip.mp4"
[ -s "$result" ] || { echo "no result at $result"; ls -la "$home/out"; exit 1; }
streams=$(ffprobe -v error -show_entries stream=codec_type,codec_name,pix_fmt -of csv=p=0 "$result")
echo "$streams"
grep -q '^h264,video,yuv420p$\|^h264,yuv420p,video$' <<<"$streams" || { echo "not H.264 yuv420p"; exit 1; }
grep -q 'audio' <<<"$streams" || { echo "no sound in the result"; exit 1; }
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$result")
echo "duration $duration"
awk -v d="$duration" 'BEGIN { exit !(d > 2.9 && d < 3.1) }' || { echo "duration $duration, expected 3 s"; exit 1; }
ls -A "$home/out" | grep -qv '^clip.mp4$' && { echo "left-over files:"; ls -A "$home/out"; exit 1; }
echo "converted: $result"
