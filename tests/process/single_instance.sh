#!/usr/bin/env bash
# Two starts of the real application under Xvfb: the second shows the "Error"
# alert that Mirlonda is already running and ends with status 0, leaving the
# working folder of the first alone. A start after an instance was killed
# (SIGKILL leaves its lock) comes up normally. Then a named pipe chosen in the
# open panel is refused at once, and Quit still ends the process.
set -euo pipefail
build="$1"
source "$(dirname "${BASH_SOURCE[0]}")/real-window.bash"
mkfifo "$home/pipe.mp4"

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

"$build/mirlonda" 2>"$home/second.log" & second=$!; pids+=($second)
alert=$(window_named '^Error$' "$main") || fail "the second start shows no Error alert"
sleep 0.5
import -window root "$build/screenshot-single-instance.png"
xdotool windowfocus --sync "$alert" || true
xdotool key Return                                           # Close
ended "$second" || fail "the second start did not end after its alert"
status=0; wait "$second" || status=$?
[ "$status" -eq 0 ] || fail "the second start ended with status $status"
[ -f "$work/output_00000001.jpg" ] || fail "the second start emptied the working folder"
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

# A killed instance leaves its lock behind; the next start takes it over.
"$build/mirlonda" 2>/dev/null & killed=$!; pids+=($killed)
window_named '^Mirlonda$' >/dev/null || fail "the third start shows no window"
kill -9 "$killed"; wait "$killed" || true
[ -e "$HOME/Documents/.Mirlonda.lock" ] || fail "no lock was left to take over"
"$build/mirlonda" 2>/dev/null & last=$!; pids+=($last)
win=$(window_named '^Mirlonda$') || fail "a start after a killed instance shows no window"
[ ! -e "$work/output_00000001.jpg" ] || fail "the start after a killed instance did not empty the working folder"
quit "$last" "$win"
echo "single instance: ok"
INNER
chmod +x "$home/session.sh"
run_session "$home/session.sh" "$build" "$home"
