#!/usr/bin/env bash
# Sets up everything, builds Mirlonda in Release and runs every test.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$top/scripts/setup.sh" "$top/build"
cd "$top/build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 900
