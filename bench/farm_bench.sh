#!/usr/bin/env bash
# One render shared out against one render on the same cores, measured side
# by side in one run: a 1080p clip with sound, rendered
#   A: by one mirlonda-render on C cores (--threads C, pinned to them),
#   B: by mirlonda-farm local, S segments of C/S cores each (same cores),
#   C: by mirlonda-farm slurm, S segments of C/S cores each, on a one-host
#      cluster started here whose jobs may use C cores (as root only).
# Prints wall and CPU seconds of each round and the medians of B/A and C/A.
# C is 8 where the machine has at least 9 cores (one is left to the
# daemons and the launcher), else 2 with 2 segments of one core each.
#
#   bench/farm_bench.sh BUILD_DIR [SECONDS] [ROUNDS]
set -euo pipefail
build="$(cd "${1:?usage: $0 BUILD_DIR [SECONDS] [ROUNDS]}" && pwd)"
seconds="${2:-20}" rounds="${3:-3}"
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
render="$build/mirlonda-render" farmer="$build/mirlonda-farm" slurm="$source_dir/scripts/slurm-local.sh"
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing: apt-get install time" >&2; exit 1; }
if [ "$(nproc)" -ge 9 ]; then cores=8 segs=4; else cores=2 segs=2; fi
per=$(( cores / segs ))
pin="0-$(( cores - 1 ))"

work="$(mktemp -d)"
cleanup() { [ -d "$work/cluster" ] && "$slurm" stop "$work/cluster" >/dev/null 2>&1; rm -rf "$work"; }
trap cleanup EXIT
export HOME="$work/home"
mkdir -p "$HOME" "$work/out"
clip="$work/clip.mp4"
echo "generating a ${seconds}-second 1920x1080 25 fps clip with sound (a moving, grainy picture)..."
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=$seconds" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
  -vf "noise=alls=12:allf=t" -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac "$clip"

slurm_ok=0
if [ "$(id -u)" -eq 0 ] && command -v slurmctld >/dev/null && "$slurm" start "$work/cluster" "$cores" >/dev/null 2>&1; then slurm_ok=1; fi

# wall cpu of a command and all it waited for
timed() { /usr/bin/time -f "%e %U %S" -o "$work/t" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
          awk '{printf "%s %.2f\n", $1, $2 + $3}' "$work/t"; }
printf "%-6s %-34s %8s %8s\n" round run wall_s cpu_s
declare -a ra rb rc ca cb cc
for r in $(seq 1 "$rounds"); do
  read -r w c < <(timed taskset -c "$pin" "$render" -q -y --threads "$cores" -o "$work/out/single.mp4" "$clip")
  printf "%-6s %-34s %8s %8s\n" "$r" "one render, $cores cores" "$w" "$c"; ra+=("$w"); ca+=("$c")
  read -r w c < <(timed taskset -c "$pin" "$farmer" local -q -y --segments "$segs" --cpus-per-task "$per" -o "$work/out/local.mp4" "$clip")
  printf "%-6s %-34s %8s %8s\n" "$r" "farm local, $segs x $per cores" "$w" "$c"; rb+=("$w"); cb+=("$c")
  if [ "$slurm_ok" = 1 ]; then
    rm -rf "$work/w"
    start=$(date +%s.%N)
    "$slurm" run "$work/cluster" "$farmer" slurm -q -y --wait --segments "$segs" --cpus-per-task "$per" --work-dir "$work/w" \
      -o "$work/out/slurm.mp4" "$clip" >/dev/null
    w=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {printf "%.2f", b - a}')
    # The tasks' own accounting (their logs); the plan and the join are
    # counted in the wall time only.
    c=$(cat "$work"/w/logs/task-*.log | sed -n 's/.*cpu_seconds=\([0-9.]*\).*/\1/p' | awk '{s += $1} END {printf "%.2f", s}')
    printf "%-6s %-34s %8.2f %8s\n" "$r" "farm slurm, $segs x $per cores" "$w" "$c"; rc+=("$w"); cc+=("$c")
  fi
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
ma=$(median "${ra[@]}") mca=$(median "${ca[@]}")
echo
echo "medians: one render ${ma} s wall, ${mca} s CPU"
mb=$(median "${rb[@]}") mcb=$(median "${cb[@]}")
echo "farm local: $(ratio "$ma" "$mb")x sooner, CPU $(ratio "$mcb" "$mca")x the single run's"
if [ "$slurm_ok" = 1 ]; then
  mc=$(median "${rc[@]}") mcc=$(median "${cc[@]}")
  echo "farm slurm: $(ratio "$ma" "$mc")x sooner (scheduling included), task CPU $(ratio "$mcc" "$mca")x the single run's"
else
  echo "farm slurm: not measured (needs root and slurm-wlm)"
fi
