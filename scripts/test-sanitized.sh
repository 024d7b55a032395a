#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ (RelWithDebInfo, no SIMD clones) and runs them; the first report
# stops the test that made it. The core tests also check for leaks; the widget
# tests do not, because LeakSanitizer's own tracer crashes at exit there while
# Qt's threads shut down.
# Usage: scripts/test-sanitized.sh [build-folder]   (after scripts/setup.sh)
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$top/build-asan}"

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMIRLONDA_SANITIZE=address -DMIRLONDA_BUILD_BENCH=OFF
fi
# The core tests run mirlonda-render as a child process: it is built with the
# same checks.
cmake --build "$build" --parallel "$(nproc)" --target core_tests ui_tests mirlonda-render

cd "$build"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
  ctest -L '^core$' --output-on-failure --parallel "$(nproc)" --timeout 900
ASAN_OPTIONS=halt_on_error=1:detect_leaks=0 \
  ctest -L '^ui$' --output-on-failure --parallel "$(nproc)" --timeout 900
