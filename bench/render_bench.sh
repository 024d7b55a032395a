#!/usr/bin/env bash
# Times mirlonda-render against a bare ffmpeg transcode of the same clip, in
# the same run: a 20-second 1080p 30 fps clip with sound, rendered with the
# cartoon defaults (the default workers, then --jobs 2). Quotes the wall time as a
# ratio of the bare transcode, the peak memory (the largest single process,
# from /usr/bin/time -v, and the whole process tree, sampled) and the peak
# disk use in the output folder while rendering.
#
#   bench/render_bench.sh BUILD_DIR [SECONDS] [ROUNDS]
set -euo pipefail
build="$(cd "${1:?usage: $0 BUILD_DIR [SECONDS] [ROUNDS]}" && pwd)"
seconds="${2:-20}"
render="$build/mirlonda-render"
[ -x "$render" ] || { echo "no $render; build first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing: apt-get install time" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" TMPDIR="$work/tmp"
mkdir -p "$HOME" "$TMPDIR"

clip="$work/clip.mp4"
echo "generating a ${seconds}-second 1920x1080 30 fps clip with sound..."
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=$seconds" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac "$clip"

# Runs a command under /usr/bin/time -v while sampling the resident memory of
# it and its children and the size of folder $2 every 100 ms.
# Prints: wall_seconds largest_process_kib tree_peak_kib disk_peak_bytes
measure() {
  local name="$1" folder="$2"; shift 2
  rm -rf "$folder" && mkdir -p "$folder"
  /usr/bin/time -v -o "$work/$name.time" "$@" >/dev/null 2>"$work/$name.err" &
  local timer=$! tree=0 disk=0
  while kill -0 "$timer" 2>/dev/null; do
    local pids rss size
    pids="$(pgrep -P "$timer" || true)"
    for p in $pids; do pids="$pids $(pgrep -P "$p" || true)"; done
    rss=0
    for p in $pids; do
      local v
      v=$(awk '/^VmRSS:/ {print $2}' "/proc/$p/status" 2>/dev/null || true)
      rss=$((rss + ${v:-0}))
    done
    [ "$rss" -gt "$tree" ] && tree=$rss
    size=$(du -sb "$folder" 2>/dev/null | awk '{print $1}')
    [ "${size:-0}" -gt "$disk" ] && disk=$size
    sleep 0.1
  done
  wait "$timer" || { echo "$name failed:" >&2; cat "$work/$name.err" >&2; exit 1; }
  local wall peak
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,t,":"); s=0; for(i=1;i<=n;i++) s=s*60+t[i]; print s}' "$work/$name.time")
  peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/$name.time")
  echo "$wall $peak $tree $disk"
}

# The machine may be shared: the three runs are interleaved, repeated
# $rounds times, and each keeps its best time and its highest peaks.
rounds="${3:-3}"
declare -A wall peak tree disk
tmp_before=$(find "$TMPDIR" -type f | wc -l)
for round in $(seq 1 "$rounds"); do
  for name in bare all two; do
    case $name in
      bare) cmd=(ffmpeg -nostdin -y -i "$clip" -c:v libx264 "$work/bare/out.mp4") ;;
      all) cmd=("$render" --quiet --out-dir "$work/all" "$clip") ;;
      two) cmd=("$render" --quiet --jobs 2 --out-dir "$work/two" "$clip") ;;
    esac
    result=$(measure "$name" "$work/$name" "${cmd[@]}") || { echo "round $round: $name failed" >&2; exit 1; }
    read -r w p t d <<<"$result"
    echo "round $round: $name ${w} s"
    if [ -z "${wall[$name]:-}" ] || awk -v a="$w" -v b="${wall[$name]}" 'BEGIN {exit !(a < b)}'; then wall[$name]=$w; fi
    [ "$p" -gt "${peak[$name]:-0}" ] && peak[$name]=$p
    [ "$t" -gt "${tree[$name]:-0}" ] && tree[$name]=$t
    [ "$d" -gt "${disk[$name]:-0}" ] && disk[$name]=$d
  done
done
tmp_after=$(find "$TMPDIR" -type f | wc -l)
bare_wall=${wall[bare]}

mib() { awk -v k="$1" 'BEGIN {printf "%.0f MiB", k / 1024}'; }
row() {
  printf '%-34s %7.2f s  %5.2fx  %9s  %9s  %9s\n' "$1" "$2" "$(awk -v a="$2" -v b="$bare_wall" 'BEGIN {print a / b}')" \
    "$(mib "$3")" "$(mib "$4")" "$(mib $(( $5 / 1024 )))"
}
echo
echo "clip: ${seconds} s, 1920x1080, 30 fps, AAC sound; $(nproc) cores; best wall time of $rounds rounds"
printf '%-34s %9s  %6s  %9s  %9s  %9s\n' "run" "wall" "ratio" "peak proc" "peak tree" "peak disk"
row "ffmpeg -i clip.mp4 -c:v libx264" "${wall[bare]}" "${peak[bare]}" "${tree[bare]}" "${disk[bare]}"
row "mirlonda-render (cartoon)" "${wall[all]}" "${peak[all]}" "${tree[all]}" "${disk[all]}"
row "mirlonda-render --jobs 2" "${wall[two]}" "${peak[two]}" "${tree[two]}" "${disk[two]}"
echo "output sizes: bare $(stat -c %s "$work/bare/out.mp4") B, render $(stat -c %s "$work/all/clip.mp4") B"
echo "files left in TMPDIR by the runs: $((tmp_after - tmp_before))"
echo "goal: mirlonda-render within 1.5x the bare transcode"
