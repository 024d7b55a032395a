#!/usr/bin/env bash
# What a user finds in the menus, in a real X window (Xvfb): a video opened
# in one run is offered by File > Open Recent in the next, whose first entry
# opens it again (chosen with the keyboard: Alt+F, R, 1); Help > About shows
# the version and the media tool found. The memory is a file in the
# configuration folder (XDG_CONFIG_HOME), and nothing is written into the
# home folder's own configuration. Screenshots go to the build folder
# (screenshot-finish-*.png).
set -euo pipefail
build="$(cd "$1" && pwd)"
source "$(dirname "${BASH_SOURCE[0]}")/real-window.bash"
export XDG_CONFIG_HOME="$home/config-elsewhere"

mkdir -p "$home/clips"
make_clip "$home/clips/Recent One.mp4" 320x240 4 0

export session_helpers="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/window-session.bash"
cat > "$home/session.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
source "$session_helpers"
build="$1" home="$2"
clip="$home/clips/Recent One.mp4"
shown() { # the preview shows a picture, not its plain background
  import -window root "$1"
  c=$(convert "$1" -crop 600x380+80+80 +repage -colorspace Gray -format '%[fx:standard_deviation]' info:)
  awk -v c="$c" 'BEGIN { exit !(c > 0.05) }'
}
wait_shown() { for _ in $(seq 1 40); do shown "$1" && return 0; sleep 0.25; done; return 1; }
quit() {
  xdotool windowfocus --sync "$win" || true
  xdotool key ctrl+q
  for _ in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  wait $pid || fail "the application ended with status $?"
}

# The first run opens the clip from the command line.
"$build/mirlonda" "$clip" 2>"$home/first.log" & pid=$!
win=$(timeout 30 xdotool search --sync --onlyvisible --name '^Mirlonda$' | head -n 1)
[ -n "$win" ] || fail "no window titled Mirlonda"
fail_shot="$build/screenshot-finish-failed.png"
wait_shown "$build/screenshot-finish-first.png" || fail "the clip was not shown"
quit
[ -f "$XDG_CONFIG_HOME/Mirlonda/Mirlonda.conf" ] || fail "nothing was kept in the configuration folder"
grep -q "Recent One.mp4" "$XDG_CONFIG_HOME/Mirlonda/Mirlonda.conf" || fail "the clip is not among the recent files"
[ ! -e "$HOME/.config/Mirlonda" ] || fail "the home folder's own configuration was written"

# The next run: File > Open Recent > 1 opens it again.
start_app "$build" "$home/second.log" "$build/screenshot-finish-failed.png"
sleep 1
shown "$build/screenshot-finish-empty.png" && fail "the preview shows a picture before anything was opened"
xdotool mousemove --window "$win" 5 5 click 1
xdotool windowfocus --sync "$win" || true
xdotool key alt+f
sleep 0.5
xdotool key r
sleep 0.5
import -window root "$build/screenshot-finish-recent.png"
xdotool key 1
wait_shown "$build/screenshot-finish-reopened.png" || fail "Open Recent did not open the clip"
grep -q "Recent One.mp4" "$home/second.log" || fail "the clip opened is not the recent one"
echo "open recent: the clip of the last run opened again"

# Help > About: an alert with the version and the media tool.
xdotool key alt+h
sleep 0.5
xdotool key a
about=$(other '^About Mirlonda$') || fail "Help > About showed nothing"
sleep 0.5
import -window root "$build/screenshot-finish-about.png"
xdotool windowfocus --sync "$about" || true
xdotool key Return
for _ in $(seq 1 25); do xdotool search --onlyvisible --name '^About Mirlonda$' >/dev/null 2>&1 || break; sleep 0.2; done
echo "about: shown and closed"
quit
INNER
chmod +x "$home/session.sh"
run_session "$home/session.sh" "$build" "$home"
