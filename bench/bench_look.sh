#!/usr/bin/env bash
# Before/after figures of the looks on real, moving video: builds bench_look
# against this checkout and against another revision (default: main) in a
# separate build folder, fetches the photographs, and runs both in turn.
#
#   bench/bench_look.sh BUILD_DIR [REVISION] [bench_look options...]
#
# BUILD_DIR is this checkout's configured build folder. The other revision is
# built in $LOOK_BASELINE_DIR (default /tmp/mirlonda-look-baseline).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
revision="${2:-main}"
shift $(( $# >= 2 ? 2 : 1 ))
base="${LOOK_BASELINE_DIR:-/tmp/mirlonda-look-baseline}"

photos="$("$here/scripts/fetch-photos.sh")"
cmake --build "$build" --parallel 4 --target bench_look >/dev/null

# The other revision's sources with this bench program dropped in: the
# program only calls the frame effect chain, which every revision has.
rm -rf "$base/src"
mkdir -p "$base/src"
git -C "$here" archive "$revision" | tar -x -C "$base/src"
cp "$here/bench/bench_look.cpp" "$base/src/bench/"
cmake -S "$base/src" -B "$base/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$base/build" --parallel 4 --target bench_look >/dev/null

"$base/build/bench/bench_look" --photos "$photos" --label "$revision" "$@"
"$build/bench/bench_look" --photos "$photos" --label "this checkout" "$@"
