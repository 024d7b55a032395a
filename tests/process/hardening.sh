#!/usr/bin/env bash
# The programs of an optimised build are hardened as Debian's are: checked
# with hardening-check (devscripts): fortified C library calls, stack
# protection, PIE, read-only relocations bound at start.
set -euo pipefail
build="$1"
type="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")"
sanitize="$(sed -n 's/^MIRLONDA_SANITIZE:[A-Z]*=//p' "$build/CMakeCache.txt")"
case "$type" in Release|RelWithDebInfo|MinSizeRel) ;; *) echo "not an optimised build ($type): nothing to check"; exit 0 ;; esac
[ -z "$sanitize" ] || { echo "sanitizer build: not hardened by design"; exit 0; }
command -v hardening-check >/dev/null || { echo "hardening-check (devscripts) is missing"; exit 1; }
status=0
for program in mirlonda mirlonda-render tools/mirlonda-convert/mirlonda-convert tools/contact-sheet/contact-sheet; do
  file="$build/$program"
  [ -x "$file" ] || file="$build/$(basename "$program")"
  [ -x "$file" ] || continue
  # --nofortify: a program may have no call the C library can fortify; the
  # flag itself is checked in the compile commands below.
  hardening-check --nocfprotection "$file" || status=1
done
grep -q -- '-D_FORTIFY_SOURCE=2' "$build/compile_commands.json" 2>/dev/null || grep -rq -- '-D_FORTIFY_SOURCE=2' "$build/build.ninja" "$build/CMakeFiles" 2>/dev/null || { echo "no -D_FORTIFY_SOURCE=2 in the compile commands"; status=1; }
exit $status
