#!/usr/bin/env bash
# Names Qt cannot keep, in a real X window (Xvfb): `mirlonda NAME` with a name
# whose bytes are not UTF-8, and with a legal 250-byte name, shows the clip's
# frame in the preview, with no alert.
set -euo pipefail
build="$(cd "$1" && pwd)"
source "$(dirname "${BASH_SOURCE[0]}")/real-window.bash"

mkdir -p "$home/clips"
make_clip "$home/clips/clip.mp4" 320x240 3 0
cp "$home/clips/clip.mp4" "$home/clips/$(printf 'caf\351 \377.mp4')"
cp "$home/clips/clip.mp4" "$home/clips/$(printf 'n%.0s' $(seq 1 246)).mp4"

cat > "$home/session.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
build="$1" home="$2"
pid=""
fail() { echo "FAIL: $1"; import -window root "$build/screenshot-odd-names.png" || true; [ -z "$pid" ] || kill $pid 2>/dev/null || true; exit 1; }
shown() {
  for _ in $(seq 1 40); do
    import -window root "$build/screenshot-odd-names.png"
    c=$(convert "$build/screenshot-odd-names.png" -crop 600x380+80+80 +repage -colorspace Gray -format '%[fx:standard_deviation]' info:)
    awk -v c="$c" 'BEGIN { exit !(c > 0.05) }' && return 0
    sleep 0.25
  done
  return 1
}
for name in "$(printf 'caf\351 \377.mp4')" "$(printf 'n%.0s' $(seq 1 246)).mp4"; do
  (cd "$home/clips" && exec "$build/mirlonda" "$name") 2>"$home/app.log" & pid=$!
  win=$(timeout 30 xdotool search --sync --onlyvisible --name '^Mirlonda$' | head -n 1)
  [ -n "$win" ] || fail "no window titled Mirlonda"
  shown || fail "the clip named $(printf %q "$name") was not shown (contrast $c)"
  [ -z "$(xdotool search --onlyvisible --name '^Error$' 2>/dev/null || true)" ] || fail "an Error alert opened"
  echo "shown: $(printf %q "$name") (contrast $c)"
  xdotool mousemove --window "$win" 600 20 click 1
  xdotool windowfocus --sync "$win" || true
  xdotool key ctrl+q
  for _ in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill -0 $pid 2>/dev/null && fail "Quit did not end the process"
  wait $pid || fail "the application ended with status $?"
  pid=""
done
INNER
chmod +x "$home/session.sh"
run_session "$home/session.sh" "$build" "$home"
