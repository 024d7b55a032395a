#!/usr/bin/env bash
# Builds everything with clang in build-clang/ (Release), warnings as errors,
# beside the GCC build of scripts/test.sh, so the code stays portable C++.
# Runs the core tests too when the machine has 4 CPUs or more (on fewer the
# GCC and sanitizer jobs already take most of CI's time).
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
if [ "$(nproc)" -ge 4 ]; then
  cd "$build"
  ctest -L '^core$' --output-on-failure --parallel "$(nproc)" --timeout 900
fi
