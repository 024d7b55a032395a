#!/usr/bin/env bash
# mirlonda --help and --version print and end with status 0 without a
# display (a window would abort: the xcb platform is forced and there is no
# DISPLAY); a wrong command line says why on standard error, with status 2.
set -euo pipefail
build="$1"
run() { env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$build/mirlonda" "$@"; }
fail() { echo "FAIL: $*"; exit 1; }

for option in --help -h; do
  out=$(run "$option") || fail "$option ended with status $?"
  [ "${out%%$'\n'*}" = 'Usage: mirlonda [options] [FILE]' ] || fail "$option printed: $out"
  grep -q -- '--version' <<<"$out" || fail "$option does not list --version"
done
out=$(run --version) || fail "--version ended with status $?"
grep -Eqx 'Mirlonda [0-9]+\.[0-9]+\.[0-9]+' <<<"$out" || fail "--version printed: $out"

status=0
err=$(run --no-such-option 2>&1 >/dev/null) || status=$?
[ "$status" -eq 2 ] || fail "an unknown option ended with status $status"
grep -q "Unknown option 'no-such-option'" <<<"$err" || fail "an unknown option said: $err"
grep -q "mirlonda --help" <<<"$err" || fail "an unknown option does not point to --help: $err"
status=0
err=$(run one.mp4 two.mp4 2>&1 >/dev/null) || status=$?
[ "$status" -eq 2 ] || fail "two files ended with status $status"
grep -q "at most one FILE" <<<"$err" || fail "two files said: $err"
echo "command line: ok"
