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
