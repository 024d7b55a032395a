#!/usr/bin/env bash
# The real window under Xvfb, driven through open, a drag of the position
# slider, its release, a jump, five preset clicks, the effect tabs, two
# sliders, Save to the progress window, the first seconds of the job,
# Cancel, and Quit during a job (bench/window_bench.py), with the stall meter
# timing the GUI thread, on a 1080p and a 4K clip with a keyframe every 8
# seconds, as phones and cameras write them. Two builds are measured in the
# same session, their runs alternating (A B, then B A), so a loaded machine
# weighs on both alike; the table gives the median of the rounds and, in
# brackets, the worst.
#
# Usage: bench/window_bench.sh BEFORE/mirlonda AFTER/mirlonda [ROUNDS] [RESULTS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
before="$1" after="$2" rounds="${3:-2}" results="${4:-$(mktemp -d /tmp/window-bench.XXXXXX)}"
clips=/tmp/mirlonda-window-bench
mkdir -p "$clips" "$results"
for size in 1920x1080 3840x2160; do
  clip="$clips/gop240-$size.mp4"
  [ -s "$clip" ] && continue
  ffmpeg -nostdin -y -loglevel error -f lavfi -i "testsrc2=size=$size:rate=30:duration=10" \
    -f lavfi -i "sine=frequency=440:duration=10" -c:v libx264 -preset veryfast \
    -g 240 -keyint_min 240 -sc_threshold 0 -pix_fmt yuv420p -c:a aac -shortest "$clip.part.mp4"
  mv "$clip.part.mp4" "$clip"
done
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
for round in $(seq 1 "$rounds"); do
  order="before after"
  [ $((round % 2)) -eq 0 ] && order="after before"
  for size in 1920x1080 3840x2160; do
    for which in $order; do
      app="$before"; [ "$which" = after ] && app="$after"
      name="$size-$which-$round"
      work="$results/$name"
      rm -rf "$work"; mkdir -p "$work"
      echo "== $name (load $(cut -d' ' -f1 /proc/loadavg))"
      timeout 600 xvfb-run -a -s "-screen 0 1280x900x24 -nolisten tcp" \
        /usr/bin/python3 "$here/window_bench.py" --app "$app" --clip "$clips/gop240-$size.mp4" \
        --out "$results/$name.json" --work "$work" >/dev/null || echo "   (run failed)"
    done
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
/usr/bin/python3 "$here/window_bench_table.py" "$results"
