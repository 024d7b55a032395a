#!/usr/bin/env bash
# Builds the core and widget tests with ThreadSanitizer in build-tsan/
# (RelWithDebInfo, no SIMD clones: their load-time resolvers crash it) and
# runs them; the first report stops the test that made it.
#
# Debian's Qt is not built with ThreadSanitizer, so the locks and atomics
# inside it are invisible: ignore_noninstrumented_modules keeps the accesses
# made inside Qt (and the C++ runtime) out of the reports, while every access
# of our own code is still checked. Tests start their helper programs with a
# plain fork (tests/support/TestEnv), never QProcess, whose vfork-like clone
# the sanitizer cannot follow.
# Usage: scripts/test-thread-sanitized.sh [build-folder]   (after scripts/setup.sh)
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$top/build-tsan}"

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMIRLONDA_SANITIZE=thread -DMIRLONDA_BUILD_BENCH=OFF
fi
# The core tests run mirlonda-render as a child process: it is built with the
# same checks.
cmake --build "$build" --parallel "$(nproc)" --target core_tests ui_tests mirlonda-render

cd "$build"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1"
ctest -L '^(core|ui)$' --output-on-failure --parallel "$(nproc)" --timeout 900
