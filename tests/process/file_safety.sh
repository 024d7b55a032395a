#!/usr/bin/env bash
# What the tools create, write and remove stays theirs, as a hostile
# neighbour, a script and a container would try it:
# - an output onto a character device or a named pipe is written into, never
#   replaced; a folder as output is refused;
# - a neighbour (another user, in the same group, where the machine allows)
#   who swaps the private folders for links to the user's documents, at the
#   worst moments, changes nothing outside the output folder, and a run that
#   says it succeeded left a whole video;
# - a private folder of a live run in another PID namespace is never swept; a
#   dead run's is, in the same namespace by its process, in another by its
#   free lock where the file system's locks are seen by all;
# - mirlonda-convert converts a Latin-1 name under LC_ALL=C and names the
#   result from the same bytes, refuses a named pipe at once, and sweeps the
#   stale working folders in TMPDIR.
set -euo pipefail
build="$1"
home="$(mktemp -d)"
cleanup() {
  [ -n "${swapper_pid:-}" ] && kill "$swapper_pid" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT
chmod 755 "$home"
export HOME="$home/me" XDG_CONFIG_HOME="$home/me/.config" XDG_RUNTIME_DIR="$home/me/run" QT_QPA_PLATFORM=offscreen
export TMPDIR="$home/me/tmp"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TMPDIR" && chmod 700 "$XDG_RUNTIME_DIR"
render="$build/mirlonda-render"
convert="$build/tools/mirlonda-convert/mirlonda-convert"
swapper="$build/tests/mirlonda_link_swapper"
fail() { echo "FAIL: $*"; exit 1; }
frames() {
  ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1" 2>/dev/null || true
}
# Every entry below a folder with its kind, size, link target and content.
snapshot() { (cd "$1" && find . -printf '%p %y %s %l %m\n' | sort && find . -type f -exec md5sum {} + | sort); }

clip="$home/clip.mp4"
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -f lavfi -i sine=duration=1 -ac 2 \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "$clip"
long="$home/long.mp4"
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=320x240:rate=25:duration=8 -f lavfi -i sine=duration=8 -ac 2 \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "$long"
chmod 644 "$clip" "$long"

# ---- Devices and pipes as output ----
dev="$home/dev"
mkdir "$dev"
if mknod "$dev/null" c 1 3 2>/dev/null; then
  for y in "" "-y"; do
    "$render" -q $y -o "$dev/null" "$clip" || fail "rendering into a device ($y) failed"
    [ -c "$dev/null" ] || fail "the device was replaced"
  done
  ln -s null "$dev/null-link"
  "$render" -q -o "$dev/null-link" "$clip" || fail "rendering through a link to a device failed"
  [ -L "$dev/null-link" ] && [ -c "$dev/null" ] || fail "the link or the device was replaced"
  echo "device: written into, kept"
else
  echo "mknod refused here: the device case is skipped"
fi
mkfifo "$dev/fifo"
timeout 120 cat "$dev/fifo" >"$dev/streamed.mp4" & reader=$!
"$render" -q -o "$dev/fifo" "$clip" || fail "rendering into a named pipe failed"
wait "$reader" || fail "nothing was streamed into the pipe"
[ -p "$dev/fifo" ] || fail "the named pipe was replaced"
[ "$(frames "$dev/streamed.mp4")" = 25 ] || fail "the pipe carried $(frames "$dev/streamed.mp4") frames"
status=0
err=$("$render" -q -y -o "$dev" "$clip" 2>&1) || status=$?
[ "$status" = 1 ] && grep -q "is a folder" <<<"$err" || fail "a folder as output: status $status, $err"
[ -z "$(ls -A "$dev" | grep -v -x -e null -e null-link -e fifo -e streamed.mp4)" ] || fail "left in $dev: $(ls -A "$dev")"
echo "named pipe: streamed 25 frames, kept; a folder refused"

# ---- mirlonda-convert: odd names, a pipe, stale working folders ----
latin="$home/$(printf 'caf\351')"
mkdir "$latin"
cp "$clip" "$latin/$(printf 'lat\351n1.mp4')"
mkdir -p "$home/out-latin"
LC_ALL=C "$convert" "$latin/$(printf 'lat\351n1.mp4')" "$home/out-latin" >/dev/null 2>"$home/log.txt" ||
  fail "convert of a Latin-1 name: $(cat "$home/log.txt")"
[ "$(frames "$home/out-latin/$(printf 'lat\351n1.mp4')")" = 25 ] || fail "no result under the same bytes: $(ls "$home/out-latin" | od -c)"
echo "Latin-1 name under LC_ALL=C: converted, named from the same bytes"

start=$SECONDS
status=0
"$convert" "$dev/fifo" "$home/out-latin" >/dev/null 2>"$home/log.txt" || status=$?
[ "$status" = 1 ] && [ $((SECONDS - start)) -lt 5 ] && grep -q "named pipe" "$home/log.txt" ||
  fail "a pipe: status $status after $((SECONDS - start)) s: $(cat "$home/log.txt")"
echo "a named pipe as source: refused at once"

host=$(cat /proc/sys/kernel/hostname)
boot=$(cat /proc/sys/kernel/random/boot_id)
pidns=$(readlink /proc/self/ns/pid)
true & dead=$!
wait "$dead"
record() { printf 'host=%s\nboot=%s\npidns=%s\npid=%s\n' "$host" "$boot" "$pidns" "$2" >"$1/.owner"; }
mkdir -m 700 "$TMPDIR/mirlonda-convert-stale1" "$TMPDIR/mirlonda-convert-alive1"
record "$TMPDIR/mirlonda-convert-stale1" "$dead"
record "$TMPDIR/mirlonda-convert-alive1" $$
# A live maker holds its record locked (here this shell, on descriptor 9).
exec 9<"$TMPDIR/mirlonda-convert-alive1/.owner"
flock -n 9 || fail "could not lock the live record"
mkdir -p "$home/keep" && echo keep >"$home/keep/file" && record "$home/keep" "$dead"
ln -s "$home/keep" "$TMPDIR/mirlonda-convert-link01"
"$convert" "$clip" "$home/out-latin" >/dev/null 2>"$home/log.txt" || fail "convert: $(cat "$home/log.txt")"
[ "$(ls "$TMPDIR" | sort | tr '\n' ' ')" = "mirlonda-convert-alive1 mirlonda-convert-link01 " ] ||
  fail "TMPDIR after the sweep: $(ls -A "$TMPDIR")"
[ -f "$home/keep/file" ] || fail "the sweep went through a link"
exec 9<&-
rm -rf "$TMPDIR"/mirlonda-convert-*
echo "TMPDIR: the dead run's working folder swept, the live one's and a link kept"

# ---- Liveness across PID namespaces ----
# shared_by_all: the file system's locks are seen by every host and container
# (the rule of files::lockingIsShared).
case "$(stat -f -c %t "$TMPDIR")" in
  ef53|58465342|9123683e|1021994|858458f6|f2f52010) shared_by_all=1 ;;
  *) shared_by_all=0 ;;
esac
if [ "$(id -u)" = 0 ] && unshare -p -f true 2>/dev/null; then
  mkdir -p "$home/out-ns"
  "$convert" "$long" "$home/out-ns" >/dev/null 2>"$home/log-a.txt" & a=$!
  for _ in $(seq 1 400); do ls "$TMPDIR" | grep -q mirlonda-convert- && break; sleep 0.02; done
  live=$(ls "$TMPDIR")
  [ -n "$live" ] || fail "the long conversion made no working folder"
  # Another PID namespace, where the first run's process id means nothing.
  unshare -p -f "$convert" "$clip" "$home/out-latin" >/dev/null 2>"$home/log-b.txt" || fail "convert in a namespace: $(cat "$home/log-b.txt")"
  [ -d "$TMPDIR/$live" ] || fail "a live run's working folder was swept from another PID namespace"
  wait "$a" || fail "the live run failed: $(cat "$home/log-a.txt")"
  n=$(frames "$home/out-ns/long.mp4")
  [ "${n:-0}" -ge 199 ] && [ "$n" -le 201 ] || fail "the live run's result has $n frames"
  # The same for a render's private result folder beside its output.
  "$render" -q -o "$home/out-ns/a.mp4" "$long" 2>"$home/log-a.txt" & a=$!
  for _ in $(seq 1 400); do ls -A "$home/out-ns" | grep -q '^\.mirlonda-' && break; sleep 0.02; done
  live=$(ls -A "$home/out-ns" | grep '^\.mirlonda-' || true)
  [ -n "$live" ] || fail "the long render made no private folder"
  unshare -p -f "$render" -q -o "$home/out-ns/b.mp4" "$clip" 2>"$home/log-b.txt" || fail "render in a namespace: $(cat "$home/log-b.txt")"
  [ -d "$home/out-ns/$live" ] || [ -f "$home/out-ns/a.mp4" ] || fail "a live render's private folder was swept from another PID namespace"
  wait "$a" || fail "the live render failed: $(cat "$home/log-a.txt")"
  n=$(frames "$home/out-ns/a.mp4")
  [ "${n:-0}" -ge 199 ] && [ "$n" -le 201 ] || fail "the live render's result has $n frames"
  # A dead run's folder: swept from another namespace when its lock is free
  # (where locks are seen by all), and from this one because its process is gone.
  for where in other same; do
    "$convert" "$long" "$home/out-ns" >/dev/null 2>&1 & c=$!
    for _ in $(seq 1 400); do ls "$TMPDIR" | grep -q mirlonda-convert- && break; sleep 0.02; done
    left=$(ls "$TMPDIR")
    kill -KILL "$c"
    wait "$c" 2>/dev/null || true
    if [ "$where" = other ]; then
      unshare -p -f "$convert" "$clip" "$home/out-latin" >/dev/null 2>&1 || fail "convert in a namespace"
      expected=$([ "$shared_by_all" = 1 ] && echo gone || echo kept)
    else
      "$convert" "$clip" "$home/out-latin" >/dev/null 2>&1 || fail "convert"
      expected=gone
    fi
    got=$([ -e "$TMPDIR/$left" ] && echo kept || echo gone)
    [ "$got" = "$expected" ] || fail "a dead run's folder seen from the $where namespace: $got, expected $expected"
    rm -rf "${TMPDIR:?}/$left"
  done
  echo "PID namespaces: a live run's folder kept, a dead run's swept (locks seen by all: $shared_by_all)"
else
  echo "no second PID namespace here (not root, or unshare refused): the namespace cases are skipped"
fi

# ---- The neighbour who swaps the private folders for links ----
shared="$home/shared"   # a group's folder: setgid, group-writable, not sticky
docs="$home/user/Documents"
mkdir -p "$shared" "$docs/album" "$home/user/tmp"
echo "dear" >"$docs/letter.txt"
echo "photo" >"$docs/album/photo.jpg"
echo "not a video" >"$docs/result.mp4"
mkdir "$docs/Mirlonda" && echo "work" >"$docs/Mirlonda/notes.txt"
user=() neighbour=()
if [ "$(id -u)" = 0 ] && setpriv --reuid=42420 --regid=42422 --clear-groups true 2>/dev/null &&
   setpriv --reuid=42420 --regid=42422 --clear-groups test -x "$render"; then
  chown 0:42422 "$shared" && chmod 2775 "$shared"
  chown -R 42420:42422 "$home/user"
  user=(setpriv --reuid=42420 --regid=42422 --clear-groups env HOME="$home/user" TMPDIR="$home/user/tmp")
  neighbour=(setpriv --reuid=42421 --regid=42422 --clear-groups)
  echo "the neighbour is user 42421, the user 42420, both in group 42422"
else
  chmod 2775 "$shared"
  user=(env HOME="$home/user" TMPDIR="$home/user/tmp")
  echo "no second user here: the neighbour runs as the same user"
fi
# Everything but the output folder, the user's own temporary folder and this
# test's logs.
outside() { snapshot "$home" | grep -a -v -E '(^| )\./(shared|user/tmp|me)(/| |$)|\./(log[^ ]*|swaps)\.txt'; }
outside_before=$(outside)
"${neighbour[@]}" "$swapper" "$shared" "$docs" 90 60 .mirlonda- mirlonda-convert- >"$home/swaps.txt" & swapper_pid=$!
sleep 0.2
deadline=$((SECONDS + 60))
runs=0 successes=0
check_run() { # status, result, log
  if [ "$1" = 0 ]; then
    [ "$(frames "$2")" = "$4" ] || fail "$5 said it succeeded, but $2 has $(frames "$2") frames: $(cat "$3")"
    successes=$((successes + 1))
  else
    [ -s "$3" ] || fail "$5 failed with status $1 and said nothing"
  fi
  runs=$((runs + 1))
}
for i in $(seq 1 12); do
  [ $SECONDS -lt $deadline ] || break
  status=0
  "${user[@]}" "$render" -q -y -o "$shared/out.mp4" "$clip" 2>"$home/log.txt" || status=$?
  check_run "$status" "$shared/out.mp4" "$home/log.txt" 25 "render $i"
done
for i in 1 2 3; do
  [ $SECONDS -lt $deadline ] || break
  status=0
  "${user[@]}" TMPDIR="$shared" "$convert" "$clip" "$shared" >/dev/null 2>"$home/log.txt" || status=$?
  check_run "$status" "$shared/clip.mp4" "$home/log.txt" 25 "convert $i"
done
# Interrupted while its private folder exists: what it leaves is removed by
# descriptor, never through the link put in its place.
for i in 1 2 3; do
  [ $SECONDS -lt $deadline ] || break
  set -m
  "${user[@]}" "$render" -q -y -o "$shared/long.mp4" "$long" 2>"$home/log.txt" & pid=$!
  set +m
  for _ in $(seq 1 300); do ls -A "$shared" | grep -q '^\.mirlonda-' && break; sleep 0.01; done
  sleep 0.$((i * 2))
  kill -INT "$pid" 2>/dev/null || true
  status=0
  wait "$pid" || status=$?
  [ "$status" = 130 ] || [ "$status" = 0 ] || [ "$status" = 1 ] || fail "an interrupted render ended with $status"
done
touch "$shared/.stop"
wait "$swapper_pid" || true
swapper_pid=
swaps=$(cat "$home/swaps.txt")
[ "${swaps:-0}" -gt 0 ] || fail "the neighbour never struck"
outside_after=$(outside)
[ "$outside_before" = "$outside_after" ] || fail "outside the output folder: $(diff <(echo "$outside_before") <(echo "$outside_after"))"
echo "neighbour: $swaps folders swapped for links over $runs runs ($successes whole results) and 3 interrupted; nothing outside the output folder changed"
echo "file safety: ok"
