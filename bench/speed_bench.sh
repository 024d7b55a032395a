#!/usr/bin/env bash
# The speed of a conversion, in one run, against the bare transcode
#   ffmpeg -i clip.mp4 -c:v libx264 -crf 23 -c:a aac out.mp4
# measured in the same run at the same core count:
#   - mirlonda-render and the application's own job (tools/mirlonda-convert)
#     on a natural 1080p clip (a photograph panned, with film grain, and a
#     sound track) and on real camera footage (720p, with sound), at 2, 4 and
#     16 cores (taskset);
#   - mirlonda-render on the same clip at 4K, for the peak memory.
# For each run: wall time, CPU time (user + system, the children included),
# the peak resident memory of the whole process tree, the peak disk use of
# its folders, and the SSIM against the exactly filtered frames.
#
#   bench/speed_bench.sh [options] [BUILD_DIR]          (default: build)
#     --seconds N       length of the 1080p clip (default 20)
#     --seconds-4k N    length of the 4K clip (default 5; 0 leaves it out)
#     --cores "LIST"    core counts (default "2 4 16")
#     --rounds N        run every case N times, interleaved, and keep the
#                       fastest run of each (default 1)
#     --no-convert      leave out the application's job
#     --no-real         leave out the real camera clip (python3-imageio's
#                       cockatoo.mp4, 720p20, fetched into the cache) and its
#                       1080p upscale
#     --no-real-1080    leave out the real clip's 1080p upscale only
#     --presets         also: x264 presets on the effect's frames
#     --splits          also: effect throughput for workers x threads splits
#     --cache DIR       where the photograph and the clips are kept between
#                       runs (default BUILD_DIR/bench-cache)
#     --before DIR      also measure the build in DIR (an earlier commit) in
#                       the same run, beside the same baseline
#     --first-core K    pin the runs to cores K, K+1, ... (default 0): on a
#                       shared machine, the cores the others leave idle
#
# How it measures:
#   - wall and CPU from /usr/bin/time: CPU is user + system of the run and of
#     every child it waited for (the ffmpeg processes are waited for).
#   - Peak memory of the tree: /usr/bin/time's maximum is that of the largest
#     single process only, and the cgroup counters of this machine (v1) count
#     the page cache of the files written, so the resident memory (VmRSS) of
#     every process below the run is summed from `ps` every 0.2 s and the
#     largest sum kept. Shared library pages count once per process (a few
#     tens of MiB in all); a peak shorter than 0.2 s can be missed.
#   - Peak disk: `du -sb` of the output folder and the run's TMPDIR (where
#     the application's job keeps its working folders) at the same samples.
#   - SSIM: the source is decoded to bgra with the matrix and range the
#     engine reads it with (its tags, else BT.709 from 720 lines up), every
#     frame is given the default look by the engine itself
#     (bench/reference_frames), converted to yuv420p in the same matrix (as
#     the result is written) and kept as raw frames; each output is
#     then compared with them by ffmpeg's ssim filter ("All", yuv420p).
# The machine may be shared: the load average is printed beside each run;
# read the ratios to the baseline of the same core count, not the seconds.
set -euo pipefail

first_core=0 seconds=20 seconds4k=5 rounds=1 cores_list="2 4 16" with_real=1 with_real1080=1 with_convert=1 with_presets=0 with_splits=0 cache="" build=build before=""
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --seconds-4k) seconds4k=$2; shift 2 ;;
    --cores) cores_list=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --no-convert) with_convert=0; shift ;;
    --no-real) with_real=0; shift ;;
    --no-real-1080) with_real1080=0; shift ;;
    --presets) with_presets=1; shift ;;
    --splits) with_splits=1; shift ;;
    --cache) cache=$2; shift 2 ;;
    --before) before=$2; shift 2 ;;
    --first-core) first_core=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown option $1 (see --help)" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
build=$(cd "$build" && pwd)
render="$build/mirlonda-render"
convert="$build/tools/mirlonda-convert/mirlonda-convert"
reference="$build/bench/reference_frames"
for tool in "$render" "$reference" /usr/bin/time; do
  [ -x "$tool" ] || { echo "missing $tool: build first (and apt-get install time)" >&2; exit 2; }
done
[ "$with_convert" = 0 ] || [ -x "$convert" ] || { echo "missing $convert: build first" >&2; exit 2; }
if [ -n "$before" ]; then
  before=$(cd "$before" && pwd)
  render_before="$before/mirlonda-render"
  convert_before="$before/tools/mirlonda-convert/mirlonda-convert"
  [ -x "$render_before" ] || { echo "missing $render_before: build the earlier commit first" >&2; exit 2; }
fi
cache=${cache:-$build/bench-cache}
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

ff() { ffmpeg -nostdin -hide_banner -loglevel error "$@"; }
load() { cut -d' ' -f1 /proc/loadavg; }

# --- the photograph (never committed: fetched from Debian's archive) -------
photo="$cache/coffee.png"
if [ ! -s "$photo" ]; then
  echo "fetching a photograph from python3-skimage into $cache..."
  (cd "$cache" && apt-get download python3-skimage >/dev/null 2>&1 && dpkg -x python3-skimage_*.deb skimage-deb) ||
    { echo "could not download python3-skimage (apt-get download); put a photograph at $photo" >&2; exit 1; }
  cp "$cache"/skimage-deb/usr/lib/python3/dist-packages/skimage/data/coffee.png "$photo"
  rm -rf "$cache"/skimage-deb "$cache"/python3-skimage_*.deb
fi

# --- the clips: the photograph enlarged, panned left to right, film grain
# changing every frame, 30 fps, stereo sound; kept in the cache by size and
# length.
make_clip() { # W H SECONDS -> path
  local w=$1 h=$2 s=$3 out="$cache/pan-${1}x${2}-${3}s.mp4"
  if [ ! -s "$out" ]; then
    echo "making the ${w}x${h} ${s}-second clip..." >&2
    ff -loop 1 -framerate 30 -i "$photo" -f lavfi -i "sine=frequency=330:sample_rate=48000:duration=$s" \
      -filter_complex "[0:v]scale=$((w * 3 / 2)):-2:flags=lanczos,crop=$w:$h:x='(iw-ow)*t/$s':y='(ih-oh)/2',noise=alls=14:allf=t+u,format=yuv420p[v]" \
      -map '[v]' -map 1:a -ac 2 -t "$s" -c:v libx264 -preset veryfast -crf 18 -c:a aac -b:a 160k "$out.tmp.mp4"
    mv "$out.tmp.mp4" "$out"
  fi
  echo "$out"
}

# --- real camera footage (never committed: fetched from Debian's archive)
real_clip() {
  local out="$cache/cockatoo.mp4"
  if [ ! -s "$out" ]; then
    echo "fetching real footage from python3-imageio into $cache..." >&2
    (cd "$cache" && apt-get download python3-imageio >/dev/null 2>&1 && dpkg -x python3-imageio_*.deb imageio-deb) ||
      { echo "could not download python3-imageio (apt-get download); put a clip at $out" >&2; return 1; }
    find "$cache"/imageio-deb -name cockatoo.mp4 -exec cp {} "$out" \;
    rm -rf "$cache"/imageio-deb "$cache"/python3-imageio_*.deb
  fi
  echo "$out"
}

# The real clip enlarged to 1080p (lanczos, yuv420p, nearly lossless), its
# sound copied: real footage at the size of the pan.
real_clip_1080() { # REAL -> path
  local out="$cache/cockatoo-1080p.mp4"
  if [ ! -s "$out" ]; then
    echo "enlarging the real clip to 1080p..." >&2
    ff -i "$1" -vf "scale=1920:1080:flags=lanczos,format=yuv420p" -c:v libx264 -preset veryfast -crf 16 -c:a copy \
      "$out.tmp.mp4" 2>/dev/null
    mv "$out.tmp.mp4" "$out"
  fi
  echo "$out"
}

# The matrix and range the engine reads a clip's colours with (and writes
# the result in): its tags, else BT.709 from 720 lines up, BT.601 below,
# limited range.
matrix() { # CLIP HEIGHT
  case $(ffprobe -v error -select_streams v:0 -show_entries stream=color_space -of csv=p=0 "$1") in
    bt709) echo bt709 ;;
    smpte170m | bt470bg) echo bt601 ;;
    *) if [ "$2" -ge 720 ]; then echo bt709; else echo bt601; fi ;;
  esac
}
range() { [ "$(ffprobe -v error -select_streams v:0 -show_entries stream=color_range -of csv=p=0 "$1")" = pc ] && echo pc || echo tv; }

# The exactly filtered frames of a clip, as raw yuv420p (for SSIM and as the
# encoder's input of the preset measurement).
reference_frames() { # CLIP W H -> path
  local out="$work/ref-$(basename "$1" .mp4).yuv"
  if [ ! -s "$out" ]; then
    echo "filtering the reference frames of $(basename "$1")..." >&2
    local m
    m=$(matrix "$1" "$3")
    ff -i "$1" -map 0:v:0 -vf "scale=in_color_matrix=$m:in_range=$(range "$1"),format=bgra" -f rawvideo pipe:1 |
      "$reference" filter "$2" "$3" |
      ff -f rawvideo -pix_fmt bgra -s "$2x$3" -framerate "$(rate "$1")" -i pipe:0 \
        -vf "scale=out_color_matrix=$m:out_range=tv,format=yuv420p" -f rawvideo "$out"
  fi
  echo "$out"
}

rate() { ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 "$1"; }
# Frame by frame (both inputs renumbered 0, 1, 2 ... in one time base), so
# neither container's start time, rate nor time base pairs the wrong frames:
# N/30 in a time base of 1/10240 rounds, and the frame sync then paired
# every other frame with its neighbour.
ssim() { # VIDEO REFERENCE_YUV W H -> SSIM All
  ffmpeg -nostdin -hide_banner -i "$1" -f rawvideo -pix_fmt yuv420p -s "$3x$4" -framerate 30 -i "$2" \
    -lavfi '[0:v]format=yuv420p,settb=1/30,setpts=N[a];[1:v]settb=1/30,setpts=N[b];[a][b]ssim' -f null - 2>&1 | sed -n 's/.*SSIM .* All:\([0-9.]*\).*/\1/p' | tail -1
}

# Runs CMD on the first CORES cores; prints
#   wall cpu peak_process_kib peak_tree_kib peak_disk_bytes load
measure() { # NAME CORES FOLDERS... -- CMD...
  local name=$1 n=$2; shift 2
  local folders=()
  while [ "$1" != -- ]; do folders+=("$1"); shift; done
  shift
  local before
  before=$(load)
  /usr/bin/time -f '%e %U %S %M' -o "$work/$name.time" taskset -c "$first_core-$((first_core + n - 1))" "$@" >"$work/$name.out" 2>"$work/$name.err" &
  local root=$! tree=0 disk=0 rss size
  while kill -0 "$root" 2>/dev/null; do
    rss=$(ps -e -o pid=,ppid=,rss= | awk -v root="$root" '
      { parent[$1] = $2; res[$1] = $3 }
      END { for (p in parent) { q = p; while (q in parent && q != root && q > 1) q = parent[q]; if (q == root) s += res[p] } print s + 0 }')
    [ "$rss" -gt "$tree" ] && tree=$rss
    size=$(du -sbc "${folders[@]}" 2>/dev/null | tail -1 | cut -f1)
    [ "${size:-0}" -gt "$disk" ] && disk=$size
    sleep 0.2
  done
  wait "$root" || { echo "$name failed:" >&2; tail -20 "$work/$name.err" >&2; return 1; }
  read -r wall user sys peak <"$work/$name.time"
  echo "$wall $(awk -v u="$user" -v s="$sys" 'BEGIN {print u + s}') $peak $tree $disk $before"
}

declare -A R # R[name]="wall cpu peak tree disk load"
declare -A S # S[name]=ssim
run() { # NAME CORES KIND CLIP W H REFERENCE
  local name=$1 n=$2 kind=$3 clip=$4 w=$5 h=$6 ref=$7 out="$work/out-$1" tmp="$work/tmp-$1"
  rm -rf "$out" "$tmp" && mkdir -p "$out" "$tmp"
  local cmd
  case $kind in
    bare) cmd=(ffmpeg -nostdin -loglevel error -y -i "$clip" -c:v libx264 -crf 23 -c:a aac "$out/out.mp4") ;;
    render) cmd=("$render" --quiet --out-dir "$out" "$clip") ;;
    render-j*) cmd=("$render" --quiet --jobs "${kind#render-j}" --out-dir "$out" "$clip") ;;
    convert) cmd=("$convert" "$clip" "$out") ;;
    render-before) cmd=("$render_before" --quiet --out-dir "$out" "$clip") ;;
    convert-before) cmd=("$convert_before" "$clip" "$out") ;;
  esac
  echo "  $name (load $(load))..." >&2
  local result video
  result=$(TMPDIR="$tmp" measure "$name" "$n" "$out" "$tmp" -- "${cmd[@]}")
  echo "    $name: wall cpu peak tree disk load = $result" >&2
  # Of several rounds the fastest is kept, with its own CPU, memory and load.
  if [ -z "${R[$name]:-}" ] || awk -v a="${result%% *}" -v b="${R[$name]%% *}" 'BEGIN {exit !(a < b)}'; then
    R[$name]=$result
  fi
  video=$(find "$out" -name '*.mp4' | head -1)
  if [ -z "${S[$name]:-}" ]; then
    S[$name]=-
    if [ "$kind" != bare ] && [ -n "$ref" ]; then S[$name]=$(ssim "$video" "$ref" "$w" "$h"); fi
  fi
  rm -rf "$out" "$tmp"
}

mib() { awk -v k="$1" 'BEGIN {printf "%.0f", k / 1024}'; }
header() {
  printf '%-22s %5s %8s %6s %8s %6s %10s %10s %9s %7s %6s\n' run cores wall ratio cpu ratio "peak proc" "peak tree" "peak disk" SSIM load
  printf '%-22s %5s %8s %6s %8s %6s %10s %10s %9s %7s %6s\n' "" "" s "" s "" MiB MiB MiB "" ""
}
row() { # LABEL NAME BASENAME CORES
  local wall cpu peak tree disk ld bw bc
  read -r wall cpu peak tree disk ld <<<"${R[$2]}"
  read -r bw bc _ <<<"${R[$3]}"
  printf '%-22s %5s %8.2f %5.2fx %8.2f %5.2fx %10s %10s %9s %7s %6s\n' "$1" "$4" "$wall" \
    "$(awk -v a="$wall" -v b="$bw" 'BEGIN {print a / b}')" "$cpu" "$(awk -v a="$cpu" -v b="$bc" 'BEGIN {print a / b}')" \
    "$(mib "$peak")" "$(mib "$tree")" "$(awk -v b="$disk" 'BEGIN {printf "%.0f", b / 1048576}')" "${S[$2]}" "$ld"
}

echo "commit $(git -C "$(dirname "$0")" rev-parse --short HEAD 2>/dev/null || echo '?'), $(nproc) cores, $(date -u '+%F %H:%M UTC'), load at start: $(cut -d' ' -f1-3 /proc/loadavg)"
clip=$(make_clip 1920 1080 "$seconds")
ref=$(reference_frames "$clip" 1920 1080)
echo "1080p: $(basename "$clip") ($seconds s, $(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 "$clip") frames)" >&2

clips=("pan $clip 1920 1080 $ref")
if [ "$with_real" = 1 ]; then
  real=$(real_clip)
  IFS=x read -r rw rh < <(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x "$real")
  clips+=("real $real $rw $rh $(reference_frames "$real" "$rw" "$rh")")
  if [ "$with_real1080" = 1 ]; then
    real1080=$(real_clip_1080 "$real")
    clips+=("real1080 $real1080 1920 1080 $(reference_frames "$real1080" 1920 1080)")
  fi
fi
# Every case of a round one after the other (bare, render, job, the
# earlier build's), so a change in the machine's load falls on all alike.
for round in $(seq 1 "$rounds"); do
  for entry in "${clips[@]}"; do
    read -r tag c w h r <<<"$entry"
    for n in $cores_list; do
      run "$tag-bare-$n" "$n" bare "$c" "$w" "$h" "$r"
      run "$tag-render-$n" "$n" render "$c" "$w" "$h" "$r"
      [ "$with_convert" = 0 ] || run "$tag-convert-$n" "$n" convert "$c" "$w" "$h" "$r"
      if [ -n "$before" ]; then
        run "$tag-render-before-$n" "$n" render-before "$c" "$w" "$h" "$r"
        [ "$with_convert" = 0 ] || [ ! -x "$convert_before" ] || run "$tag-convert-before-$n" "$n" convert-before "$c" "$w" "$h" "$r"
      fi
    done
  done
done
if [ "$seconds4k" != 0 ]; then
  clip4k=$(make_clip 3840 2160 "$seconds4k")
  n4k=$(echo "$cores_list" | tr ' ' '\n' | sort -n | tail -1)
  run "bare-4k" "$n4k" bare "$clip4k" 3840 2160 ""
  run "render-4k" "$n4k" render "$clip4k" 3840 2160 ""
fi

for entry in "${clips[@]}"; do
  read -r tag c w h r <<<"$entry"
  echo
  if [ "$tag" = pan ]; then
    echo "1080p30 natural clip (photograph panned, grain, AAC), ${seconds} s, fastest of $rounds round(s)"
  elif [ "$tag" = real1080 ]; then
    echo "real camera footage enlarged to 1920x1080 (yuv420p): $(basename "$c"), fastest of $rounds round(s)"
  else
    echo "real camera footage: $(basename "$c"), ${w}x${h} at $(rate "$c") fps, fastest of $rounds round(s)"
  fi
  echo "ratios against the bare transcode at the same core count: ffmpeg -i clip -c:v libx264 -crf 23 -c:a aac out.mp4"
  header
  for n in $cores_list; do
    row "bare transcode" "$tag-bare-$n" "$tag-bare-$n" "$n"
    row "mirlonda-render" "$tag-render-$n" "$tag-bare-$n" "$n"
    [ "$with_convert" = 0 ] || row "application's job" "$tag-convert-$n" "$tag-bare-$n" "$n"
    if [ -n "$before" ]; then
      row "render (before)" "$tag-render-before-$n" "$tag-bare-$n" "$n"
      [ -z "${R[$tag-convert-before-$n]:-}" ] || row "job (before)" "$tag-convert-before-$n" "$tag-bare-$n" "$n"
    fi
  done
  if [ "$with_convert" != 0 ]; then
    frames=$(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 "$c")
    echo "The application's job by step (seconds, from mirlonda-convert), and its peak disk per frame ($frames frames)"
    for n in $cores_list; do
      for name in "$tag-convert-$n" "$tag-convert-before-$n"; do
        [ -n "${R[$name]:-}" ] || continue
        read -r _ _ _ _ disk _ <<<"${R[$name]}"
        printf '%-24s %s | peak disk %.2f MiB per frame\n' "$name" \
          "$(tr '\n' ';' <"$work/$name.out" | sed 's/;$//; s/;/; /g')" \
          "$(awk -v b="$disk" -v f="$frames" 'BEGIN {print b / 1048576 / f}')"
      done
    done
  fi
done
if [ "$seconds4k" != 0 ]; then
  echo
  echo "4K (3840x2160) of the same photograph, ${seconds4k} s, $n4k cores"
  header
  row "bare transcode" bare-4k bare-4k "$n4k"
  row "mirlonda-render" render-4k bare-4k "$n4k"
fi

# --- x264 presets on the effect's frames: the reference frames encoded as
# the render would (crf 23) with each preset; SSIM against them, and the
# encoder's CPU as a share of medium's (the default when no preset is given).
if [ "$with_presets" = 1 ]; then
  echo
  echo "x264 presets on the effect's frames (1080p, ${seconds} s, crf 23, raw yuv420p in, 16 cores)"
  printf '%-10s %8s %8s %8s %9s %9s %6s\n' preset SSIM "cpu s" "cpu %" "wall s" "kbit/s" load
  declare -A pc
  for p in medium fast faster veryfast; do
    ld=$(load)
    /usr/bin/time -f '%e %U %S' -o "$work/p.time" ffmpeg -nostdin -loglevel error -f rawvideo -pix_fmt yuv420p -s 1920x1080 -framerate 30 -i "$ref" \
      -c:v libx264 -preset "$p" -crf 23 -f mp4 -y "$work/p-$p.mp4"
    read -r pw pu ps <"$work/p.time"
    pc[$p]=$(awk -v u="$pu" -v s="$ps" 'BEGIN {print u + s}')
    [ "$p" = medium ] && base=${pc[$p]}
    kbps=$(ffprobe -v error -show_entries format=bit_rate -of csv=p=0 "$work/p-$p.mp4" | awk '{printf "%.0f", $1 / 1000}')
    printf '%-10s %8s %8.1f %7.0f%% %9.2f %9s %6s\n' "$p" "$(ssim "$work/p-$p.mp4" "$ref" 1920 1080)" "${pc[$p]}" \
      "$(awk -v a="${pc[$p]}" -v b="$base" 'BEGIN {print 100 * a / b}')" "$pw" "$kbps" "$ld"
    rm -f "$work/p-$p.mp4"
  done
fi

# --- effect throughput by split: frames at once (workers) x threads per
# frame, on 60 decoded frames of the clip held in memory; then the whole
# render with --jobs at 16 cores (the render gives each frame
# cores / jobs threads).
if [ "$with_splits" = 1 ]; then
  frames="$work/frames.bgra"
  ff -i "$clip" -frames:v 60 -pix_fmt bgra -f rawvideo "$frames"
  echo
  echo "effect throughput at 1080p (default cartoon look, 60 frames in memory, best of 3 passes)"
  printf '%5s %8s %8s %8s %10s %6s\n' cores workers threads fps "peak MiB" load
  for split in "16 16 1" "16 8 2" "16 4 4" "16 2 8" "16 1 16" "4 4 1" "4 2 2" "4 1 4" "2 2 1" "2 1 2"; do
    read -r n w t <<<"$split"
    ld=$(load)
    read -r _ _ fps rss < <(taskset -c "$first_core-$((first_core + n - 1))" "$reference" split 1920 1080 "$frames" "$w" "$t")
    printf '%5s %8s %8s %8s %10s %6s\n' "$n" "$w" "$t" "$fps" "$(mib "$rss")" "$ld"
  done
  rm -f "$frames"
  echo
  echo "mirlonda-render --jobs W at 16 cores (threads per frame = 16 / W), same clip"
  header
  run "bare-j" 16 bare "$clip" 1920 1080 ""
  for j in 16 8 4 2; do run "render-j$j" 16 "render-j$j" "$clip" 1920 1080 ""; done
  row "bare transcode" bare-j bare-j 16
  for j in 16 8 4 2; do row "render --jobs $j" "render-j$j" bare-j 16; done
fi
