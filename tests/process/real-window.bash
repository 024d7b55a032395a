# Shared by the real-window tests (sourced, not run as a test itself).
# Gives the test a private home folder, removed at exit, and runs a session
# script on a fresh Xvfb screen with no window manager.

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME

# run_session SCRIPT ARGS...: SCRIPT runs under Xvfb with ARGS.
run_session() {
  xvfb-run -a -s "-screen 0 1280x900x24 -nolisten tcp" "$@"
}

# make_clip PATH SIZE SECONDS SOUND [ENCODER OPTION...]: a 25 fps H.264
# test clip, with a 440 Hz AAC sound when SOUND is 1.
make_clip() {
  local path="$1" size="$2" seconds="$3" sound="$4"
  shift 4
  local inputs=(-f lavfi -i "testsrc2=size=$size:rate=25:duration=$seconds") audio=()
  if [ "$sound" = 1 ]; then
    inputs+=(-f lavfi -i "sine=frequency=440:duration=$seconds")
    audio=(-c:a aac)
  fi
  ffmpeg -nostdin -y -loglevel error "${inputs[@]}" -c:v libx264 -preset ultrafast "$@" -pix_fmt yuv420p \
    "${audio[@]}" "$path"
}
