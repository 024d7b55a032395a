#!/usr/bin/env bash
# Builds everything (the program, the tools, the tests and the benchmarks)
# with clang in build-clang/ (Release), warnings as errors, beside the GCC
# build of scripts/test.sh, so the code stays portable C++. The tests run in
# the GCC and sanitizer builds; `ctest` in build-clang/ runs them here too.
# Usage: scripts/build-clang.sh [build-folder]   (after scripts/setup.sh)
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$top/build-clang}"

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DMIRLONDA_WERROR=ON
fi
cmake --build "$build" --parallel "$(nproc)"
