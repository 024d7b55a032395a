#!/usr/bin/env bash
# Sets up everything, builds Mirlonda in Release and launches it.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$top/scripts/setup.sh" "$top/build"
exec "$top/build/mirlonda" "$@"
