#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the installed tree:
# both programs, a desktop entry that desktop-file-validate accepts, AppStream
# metadata that appstreamcli accepts, the icon in every size, and the manual
# pages, which must render without warnings.
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
need() { command -v "$1" >/dev/null || fail "$1 is missing (Debian package $2; scripts/setup.sh installs it)"; }
need desktop-file-validate desktop-file-utils
need appstreamcli appstream
need identify imagemagick

cmake --install "$build" --prefix "$prefix" >/dev/null
id=org.mirlonda.Mirlonda
for f in bin/mirlonda bin/mirlonda-render bin/mirlonda-farm; do
  [ -x "$prefix/$f" ] || fail "$f is not installed"
done
"$prefix/bin/mirlonda" --version | grep -q '^Mirlonda ' || fail "the installed mirlonda does not run"
"$prefix/bin/mirlonda-render" --version >/dev/null || fail "the installed mirlonda-render does not run"
"$prefix/bin/mirlonda-farm" --version >/dev/null || fail "the installed mirlonda-farm does not run"

desktop="$prefix/share/applications/$id.desktop"
[ -f "$desktop" ] || fail "no desktop entry"
desktop-file-validate "$desktop" || fail "desktop-file-validate refused $desktop"
grep -qx 'Exec=mirlonda %f' "$desktop" || fail "the desktop entry does not hand the file to mirlonda"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry names another icon"

metainfo="$prefix/share/metainfo/$id.metainfo.xml"
[ -f "$metainfo" ] || fail "no AppStream metadata"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli refused $metainfo"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "the metadata launches another entry"

icons="$prefix/share/icons/hicolor"
[ -f "$icons/scalable/apps/$id.svg" ] || fail "no scalable icon"
for size in 16 24 32 48 64 128 256 512; do
  png="$icons/${size}x${size}/apps/$id.png"
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "$png is not ${size}x${size}"
done

for page in mirlonda mirlonda-render; do
  man="$prefix/share/man/man1/$page.1.gz"
  [ -f "$man" ] || fail "no manual page $page(1)"
  if command -v groff >/dev/null; then
    warnings=$(zcat "$man" | groff -man -Tutf8 -ww -z 2>&1 || true)
    [ -z "$warnings" ] || fail "$page(1) renders with warnings: $warnings"
  fi
  text=$(zcat "$man")
  grep -q "^\.SH NAME" <<<"$text" || fail "$page(1) has no NAME section"
  grep -q "^$page \\\\-" <<<"$text" || fail "$page(1) does not name $page"
done
echo "install tree: ok"
find "$prefix" -type f | sed "s|^$prefix/||" | sort
