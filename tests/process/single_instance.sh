#!/usr/bin/env bash
# Starts of the real application under Xvfb. A second `mirlonda FILE` hands
# FILE to the running window, which opens it, and ends with status 0 at once,
# leaving the working folder of the first alone; so does a second start
# without a file (the window comes to the front). Without a runtime folder
# there is no channel: the second start shows the "Error" alert that
# Mirlonda is already running and ends with status 0. A start after an
# instance was killed (SIGKILL leaves its lock and its socket) comes up
# normally and takes later files. Then a named pipe chosen in the open panel
# is refused at once, and Quit still ends the process.
set -euo pipefail
build="$1"
source "$(dirname "${BASH_SOURCE[0]}")/real-window.bash"
mkfifo "$home/pipe.mp4"
make_clip "$home/handed over.mp4" 160x120 3 0
make_clip "$home/later.mp4" 160x120 3 0

cat > "$home/session.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
build="$1" home="$2"
pids=()
cleanup() { for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
fail() { echo "$1"; import -window root "$build/screenshot-single-instance.png" || true; exit 1; }
# The visible window called $1 that is not one of those listed after it.
window_named() {
  local name="$1"; shift
  for _ in $(seq 1 75); do
    for w in $(xdotool search --onlyvisible --name "$name" 2>/dev/null || true); do
      printf '%s\n' "$@" | grep -qx "$w" || { echo "$w"; return 0; }
    done
    sleep 0.2
  done
  return 1
}
ended() { for _ in $(seq 1 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done; return 1; }
quit() { # Ctrl+Q in window $2 of process $1, which must end with status 0
  xdotool mousemove --window "$2" 600 20 click 1
  xdotool windowfocus --sync "$2" || true
  xdotool key ctrl+q
  ended "$1" || fail "Quit did not end process $1"
  local status=0; wait "$1" || status=$?
  [ "$status" -eq 0 ] || fail "process $1 ended with status $status"
}

work="$HOME/Documents/Mirlonda"
"$build/mirlonda" 2>"$home/first.log" & first=$!; pids+=($first)
main=$(window_named '^Mirlonda$') || fail "the first start shows no window"
echo "a running job's frame" > "$work/output_00000001.jpg"

# A second start with a file: handed to the first window, which opens it.
timeout 20 "$build/mirlonda" "$home/handed over.mp4" 2>"$home/second.log" || fail "the second start failed ($?)"
for _ in $(seq 1 50); do grep -q "handed over.mp4" "$home/first.log" && break; sleep 0.2; done
grep -q "handed over.mp4" "$home/first.log" || fail "the running window did not open the handed-over file"
[ -f "$work/output_00000001.jpg" ] || fail "the second start emptied the working folder"
sleep 1
[ -z "$(xdotool search --onlyvisible --name '^Error$' 2>/dev/null || true)" ] || fail "the second start showed an alert"
# Without a file it only brings the window to the front.
timeout 20 "$build/mirlonda" 2>>"$home/second.log" || fail "the start without a file failed"
kill -0 "$first" || fail "the first instance has gone"
[ "$(xdotool search --onlyvisible --name '^Mirlonda$' | wc -l)" -eq 1 ] || fail "a second window opened"
sleep 0.5
import -window root "$build/screenshot-single-instance.png"

# No runtime folder, no channel: the lock refuses the second start, as ever.
env -u XDG_RUNTIME_DIR "$build/mirlonda" "$home/later.mp4" 2>"$home/third.log" & second=$!; pids+=($second)
alert=$(window_named '^Error$' "$main") || fail "a second start without a runtime folder shows no Error alert"
sleep 0.5
xdotool windowfocus --sync "$alert" || true
xdotool key Return                                           # Close
ended "$second" || fail "the second start did not end after its alert"
status=0; wait "$second" || status=$?
[ "$status" -eq 0 ] || fail "the second start ended with status $status"
grep -q "later.mp4" "$home/first.log" && fail "the refused start's file was opened"
kill -0 "$first" || fail "the first instance has gone"

# A named pipe chosen in the open panel: refused at once, Quit still served.
xdotool mousemove --window "$main" 935 40 click 1            # Open
panel=$(window_named '.' "$main") || fail "the open panel did not appear"
sleep 0.5
xdotool windowfocus --sync "$panel" || true
xdotool type --delay 5 "$home/pipe.mp4"
xdotool key Return
refused=$(window_named '^Error$' "$main" "$panel") || fail "a named pipe was not refused"
xdotool windowfocus --sync "$refused" || true
xdotool key Return
sleep 0.5
quit "$first" "$main"

# A killed instance leaves its lock and its socket behind; the next start
# takes both over.
"$build/mirlonda" 2>/dev/null & killed=$!; pids+=($killed)
window_named '^Mirlonda$' >/dev/null || fail "the third start shows no window"
kill -9 "$killed"; wait "$killed" || true
[ -e "$HOME/Documents/.Mirlonda.lock" ] || fail "no lock was left to take over"
ls "$XDG_RUNTIME_DIR"/mirlonda-*.socket >/dev/null 2>&1 || fail "no socket was left to take over"
"$build/mirlonda" 2>"$home/last.log" & last=$!; pids+=($last)
win=$(window_named '^Mirlonda$') || fail "a start after a killed instance shows no window"
[ ! -e "$work/output_00000001.jpg" ] || fail "the start after a killed instance did not empty the working folder"
timeout 20 "$build/mirlonda" "$home/later.mp4" 2>/dev/null || fail "a start after the takeover failed"
for _ in $(seq 1 50); do grep -q "later.mp4" "$home/last.log" && break; sleep 0.2; done
grep -q "later.mp4" "$home/last.log" || fail "the window that took over did not open a later file"
quit "$last" "$win"
echo "single instance: ok"
INNER
chmod +x "$home/session.sh"
run_session "$home/session.sh" "$build" "$home"
