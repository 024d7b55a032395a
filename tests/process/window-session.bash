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
