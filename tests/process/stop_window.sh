#!/usr/bin/env bash
# In the real application under Xvfb, while a conversion's tool runs
# (extracting the frames of a long clip), with the progress window shown:
# - Cancel pressed twice stops the tool within about a second and leaves no
#   unfinished result; the first press only asks, and the tool goes on;
# - Quit ends the process at once with status 0 and no ffmpeg left behind,
#   by Ctrl+Q, by the File menu, and by the main window's close button
#   (the window manager's close request, WM_DELETE_WINDOW).
# (The preview keeps a decoder of its own running; only the conversion's
# tool is expected to end on Cancel.)
set -euo pipefail
build="$1"
source "$(dirname "${BASH_SOURCE[0]}")/real-window.bash"
export session_helpers="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/window-session.bash"

clip="$home/long.mp4"
make_clip "$clip" 1280x720 120 1

# The window manager's close request, as a close button sends it.
cat > "$home/close-request.py" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
d = x.XOpenDisplay(None)
window = int(sys.argv[1])
e = Event()
e.xclient.type = 33  # ClientMessage
e.xclient.window = window
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XSendEvent(d, window, 0, 0, ctypes.byref(e))
x.XFlush(d)
PY

cat > "$home/session.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
build="$1" clip="$2" home="$3" how="$4"
source "$session_helpers"
out="$home/out-$how"
mkdir -p "$out"
start_app "$build" "$home/app-$how.log" "$build/screenshot-stop-$how.png"
sleep 1
shown() { xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$1"; }

xdotool mousemove --window "$win" 935 40 click 1           # Open
open_through_panel "$win" "$clip" || fail "no open panel"
sleep 2
xdotool mousemove --window "$win" 1093 40 click 1          # Save
panel=$(other '.') || fail "the folder panel did not appear"
sleep 0.5
xdotool windowfocus --sync "$panel" || true
xdotool type --delay 5 "$out/"
xdotool key Return
sleep 0.5
xdotool key Return
progress=$(other '^Converting$') || fail "no progress window"

# The frame extraction: a tool run that lasts several seconds.
tool=""
for _ in $(seq 1 200); do
  for child in $(pgrep -P "$pid" -x ffmpeg || true); do
    grep -q 'output_%08d.jpg' "/proc/$child/cmdline" 2>/dev/null && tool=$child
  done
  [ -n "$tool" ] && break
  sleep 0.05
done
[ -n "$tool" ] || fail "the frame extraction never ran"
sleep 0.3

# ended PID: it has ended (gone, or a zombie that nobody has reaped yet: the
# application's children go to a parent that may not reap them here).
ended() { ! kill -0 "$1" 2>/dev/null || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]; }
gone_within() { # PID TENTHS: true when PID has ended within TENTHS tenths of a second
  for _ in $(seq 1 "$2"); do ended "$1" && return 0; sleep 0.1; done
  return 1
}
children=$(pgrep -P "$pid" -x ffmpeg || true) # the conversion's tool, and the preview's decoder
case "$how" in
  cancel)
    geometry=$(xdotool getwindowgeometry "$progress" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
    set -- $geometry
    xdotool mousemove --window "$progress" $(( $1 - 50 )) $(( $2 - 22 )) click 1
    sleep 0.5
    ended "$tool" && fail "the first Cancel stopped the tool"
    shown "$progress" || fail "the first Cancel closed the progress window"
    xdotool mousemove --window "$progress" $(( $1 - 50 )) $(( $2 - 22 )) click 1
    gone_within "$tool" 15 || fail "the second Cancel did not stop the tool within 1.5 s"
    for _ in $(seq 1 15); do shown "$progress" || break; sleep 0.1; done
    shown "$progress" && fail "the progress window stayed"
    kill -0 "$pid" || fail "the application ended"
    [ -z "$(ls -A "$out")" ] || { ls -A "$out"; fail "something was left in the output folder"; }
    xdotool mousemove --window "$win" 600 20 click 1
    xdotool key ctrl+q ;;
  ctrl-q)
    xdotool windowfocus --sync "$progress" || true
    xdotool key ctrl+q ;;
  menu)
    xdotool mousemove --window "$win" 20 10 click 1        # File
    sleep 0.5
    xdotool key q ;;                                        # Quit
  close)
    python3 "$home/close-request.py" "$win" ;;
esac
if [ "$how" != cancel ]; then
  gone_within "$pid" 10 || fail "Quit ($how) did not end the process within a second"
  for child in $children; do
    gone_within "$child" 10 || fail "ffmpeg $child outlived the application"
  done
fi
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
echo "$how: ok"
INNER
chmod +x "$home/session.sh"
for how in cancel ctrl-q menu close; do
  run_session "$home/session.sh" "$build" "$clip" "$home" "$how" || {
    echo "--- application log ($how)"; tail -n 40 "$home/app-$how.log"; exit 1; }
done
