#!/usr/bin/env bash
# mirlonda-farm on a real one-host Slurm cluster, started here for the test
# (loopback only, as root):
# - a video cut into 4 segments, rendered as a job array and joined, has the
#   decoded frames and timestamps of a single run at --crf 0, and its sound;
# - a segment killed before it ran is rendered by `resume`, and the joined
#   result is again that of a single run;
# - the join refuses a missing segment and one a frame short, naming them.
# Where Slurm cannot start it skips (exit 77), unless MIRLONDA_REQUIRE_SLURM=1.
set -euo pipefail
build="$1" source_dir="$2"
render="$build/mirlonda-render" farmer="$build/mirlonda-farm"
slurm="$source_dir/scripts/slurm-local.sh"

skip() {
  if [ "${MIRLONDA_REQUIRE_SLURM:-0}" = 1 ]; then echo "FAIL (MIRLONDA_REQUIRE_SLURM=1): $1"; exit 1; fi
  echo "SKIP: $1"; exit 77
}
[ "$(id -u)" -eq 0 ] || skip "starting a Slurm cluster needs root"
for tool in slurmctld slurmd sbatch squeue scancel munged nsenter ip; do
  command -v "$tool" >/dev/null || skip "$tool is missing (apt-get install slurm-wlm munge iproute2)"
done

work=$(mktemp -d)
cluster="$work/cluster"
cleanup() { "$slurm" stop "$cluster" >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT
cpus=$(( $(nproc) >= 5 ? 4 : $(nproc) ))
"$slurm" start "$cluster" "$cpus" >/dev/null || skip "the Slurm cluster did not start"
in_cluster() { "$slurm" run "$cluster" "$@"; }
fail() { echo "FAIL: $1"; for f in "$work"/*/logs/*.log; do [ -f "$f" ] && { echo "--- $f"; tail -n 20 "$f"; }; done; exit 1; }

cd "$work"
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=320x240:rate=25:duration=8 -f lavfi -i sine=frequency=440:duration=8 \
  -c:v libx264 -g 50 -pix_fmt yuv420p -c:a aac clip.mp4
"$render" -q --crf 0 -o single.mp4 clip.mp4
frames() { ffmpeg -nostdin -v error -i "$1" -map 0:v -f framemd5 -; }
sound() { ffmpeg -nostdin -v error -i "$1" -map 0:a -f framemd5 - | grep -v '^#'; }
same_as_single() { # RESULT WHAT
  cmp -s <(frames single.mp4) <(frames "$1") || fail "$2: the frames or their timestamps differ from a single run"
  if ! cmp -s <(sound single.mp4) <(sound "$1"); then
    # Else the same samples, give or take one AAC frame at the end.
    a=$(sound single.mp4 | wc -l) b=$(sound "$1" | wc -l)
    [ $(( a > b ? a - b : b - a )) -le 1 ] || fail "$2: the sound has $b frames, a single run $a"
    cmp -s <(sound single.mp4 | head -n $(( (a < b ? a : b) - 1 ))) <(sound "$1" | head -n $(( (a < b ? a : b) - 1 ))) ||
      fail "$2: the sound differs from a single run"
  fi
}

# 1. Four segments as a job array, then the join, waited for.
mkdir out
in_cluster "$farmer" slurm --segments 4 --cpus-per-task 1 --wait --crf 0 --work-dir "$work/w1" -o "$work/out/joined.mp4" "$work/clip.mp4" \
  > submit.txt || { cat submit.txt; fail "the Slurm job did not succeed"; }
grep -q '^task array: [0-9]* (4 tasks)$' submit.txt || { cat submit.txt; fail "no job ids printed"; }
same_as_single out/joined.mp4 "the joined result"
grep -q '4 of 4 segments done' <<<"$("$farmer" status "$work/w1")" || fail "status does not show 4 segments done"

# 2. A segment killed, then resumed. Each task takes every CPU of the
# cluster, so they run one after another and segment 2 is still queued
# when it is killed: it never runs.
in_cluster "$farmer" slurm --segments 4 --cpus-per-task "$cpus" --crf 0 --work-dir "$work/w2" -o "$work/out/resumed.mp4" "$work/clip.mp4" > submit2.txt
array=$(sed -n 's/^task array: \([0-9]*\).*/\1/p' submit2.txt)
[ -n "$array" ] || { cat submit2.txt; fail "no array job id"; }
in_cluster scancel "${array}_2"
for _ in $(seq 1 600); do [ -z "$(in_cluster squeue -h -o %i)" ] && break; sleep 0.2; done
[ -z "$(in_cluster squeue -h -o %i)" ] || fail "the jobs did not end after the segment was killed"
[ ! -e out/resumed.mp4 ] || fail "a result was joined without segment 2"
grep -q '3 of 4 segments done' <<<"$("$farmer" status "$work/w2")" || { "$farmer" status "$work/w2"; fail "status after the kill"; }
in_cluster "$farmer" resume "$work/w2" > resume.txt
grep -q 'tasks 2)$' resume.txt || { cat resume.txt; fail "resume did not submit segment 2 alone"; }
for _ in $(seq 1 600); do [ -z "$(in_cluster squeue -h -o %i)" ] && break; sleep 0.2; done
[ -e out/resumed.mp4 ] || fail "the resumed work was not joined"
same_as_single out/resumed.mp4 "the resumed result"

# 3. The join's refusals.
seg() { echo "$work/w1/items/0/segment-0000$1.mp4"; }
if "$render" --join -o "$work/out/gap.mp4" clip.mp4 "$(seg 0)" "$(seg 1)" "$(seg 3)" 2> gap.txt; then fail "a join with a segment missing succeeded"; fi
grep -q 'segment 2 of 4 is missing' gap.txt || { cat gap.txt; fail "the missing segment is not named"; }
ffmpeg -nostdin -v error -i "$(seg 1)" -map 0 -c copy -frames:v 49 short.mp4
if "$render" --join -o "$work/out/short.mp4" clip.mp4 "$(seg 0)" "$work/short.mp4" "$(seg 2)" "$(seg 3)" 2> short.txt; then
  fail "a join with a segment a frame short succeeded"
fi
grep -q 'short.mp4 has 49 frames where it should have 50' short.txt || { cat short.txt; fail "the short segment is not named"; }
[ ! -e out/gap.mp4 ] && [ ! -e out/short.mp4 ] || fail "a refused join left a result"
echo "farm on Slurm: ok"
