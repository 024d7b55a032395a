# Shared by the session scripts that run under Xvfb (sourced, not run as a
# test itself; the outer scripts export its path as $session_helpers).

# open_through_panel WINDOW PATH: waits for the open panel that the caller
# has just asked for, types PATH into its file-name field, presses Return
# and waits for the panel to close. Fails when no panel appears.
open_through_panel() {
  local win="$1" path="$2" dialog=""
  for _ in $(seq 1 50); do
    dialog=$(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$win" | head -n 1 || true)
    [ -n "$dialog" ] && break
    sleep 0.2
  done
  [ -n "$dialog" ] || return 1
  sleep 1
  # No window manager: focus the panel, then type the path into its file-name field.
  xdotool windowfocus --sync "$dialog" || true
  xdotool type --delay 5 "$path"
  xdotool key Return
  for _ in $(seq 1 60); do
    xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$dialog" || break
    sleep 0.2
  done
}

# start_app BUILD LOG SHOT: starts the application with its standard error
# into LOG and sets $pid and $win (its main window). From then on, fail TEXT
# prints TEXT, saves a screenshot as SHOT, ends the application and exits 1.
start_app() {
  fail_shot="$3"
  "$1/mirlonda" 2>"$2" & pid=$!
  win=$(timeout 30 xdotool search --sync --onlyvisible --name '^Mirlonda$' | head -n 1)
  [ -n "$win" ] || fail "no window titled Mirlonda"
}
fail() {
  echo "$1"
  import -window root "$fail_shot" || true
  kill "$pid" 2>/dev/null || true
  exit 1
}

# other NAME: the first visible top-level window whose name matches NAME,
# other than the main window $win (a panel, an alert, a dialog); waits up
# to 15 s for it, and fails when none appears.
other() {
  for _ in $(seq 1 75); do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -vx "$win" | head -n 1 || true)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.2
  done
  return 1
}
