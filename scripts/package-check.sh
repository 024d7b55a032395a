#!/usr/bin/env bash
# Builds the Debian package and installs it with apt-get into a clean Debian 12
# made with debootstrap, then runs the installed programs there.
# Not part of the test suite: it needs root, the network to Debian's archive
# and a few minutes.
# Usage: scripts/package-check.sh [build-folder]
# The base system is made once and kept in $MIRLONDA_CHROOT_CACHE
# (default /var/tmp/mirlonda-pkgcheck); every run installs into a fresh copy.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$top/build}"
cache="${MIRLONDA_CHROOT_CACHE:-/var/tmp/mirlonda-pkgcheck}"
mirror="${MIRLONDA_DEBIAN_MIRROR:-http://deb.debian.org/debian}"

[ "$(id -u)" -eq 0 ] || { echo "package-check: run as root (debootstrap and chroot need it)"; exit 2; }
command -v debootstrap >/dev/null || apt-get install -y -qq --no-install-recommends debootstrap

echo "== building the package"
[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel 4
rm -f "$build"/mirlonda_*.deb
(cd "$build" && cpack -G DEB)
deb="$(ls "$build"/mirlonda_*.deb | head -n 1)"
dpkg-deb -f "$deb" Package Version Depends

if [ ! -x "$cache/base/bin/sh" ]; then
  echo "== making a Debian 12 base system in $cache/base"
  rm -rf "$cache/base"
  mkdir -p "$cache"
  debootstrap --variant=minbase bookworm "$cache/base" "$mirror"
fi

root="$cache/root"
cleanup() {
  for m in "$root/dev" "$root/proc"; do mountpoint -q "$m" && umount -l "$m"; done
  rm -rf "$root"
}
trap cleanup EXIT
cleanup
echo "== a fresh copy of the base system"
cp -a "$cache/base" "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
cp "$deb" "$root/tmp/"

echo "== apt-get install ./$(basename "$deb")"
chroot "$root" env DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 sh -ec "
  apt-get update -qq
  apt-get install -y -qq ./tmp/$(basename "$deb") >/tmp/apt.log || { tail -n 40 /tmp/apt.log; exit 1; }
  echo '== the installed programs'
  for p in mirlonda mirlonda-render ffmpeg; do command -v \$p; done
  mirlonda --version
  mirlonda --help >/dev/null
  mirlonda-render --version
  test -f /usr/share/applications/org.mirlonda.Mirlonda.desktop
  test -f /usr/share/metainfo/org.mirlonda.Mirlonda.metainfo.xml
  test -f /usr/share/icons/hicolor/scalable/apps/org.mirlonda.Mirlonda.svg
  test -f /usr/share/man/man1/mirlonda.1.gz
  ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=160x120:rate=10:duration=2 -pix_fmt yuv420p /tmp/clip.mp4
  mirlonda-render --quiet --preset 2 -o /tmp/out.mp4 /tmp/clip.mp4
  test -s /tmp/out.mp4
  QT_QPA_PLATFORM=offscreen HOME=/tmp timeout 5 mirlonda /tmp/clip.mp4 >/tmp/window.log 2>&1 || [ \$? -eq 124 ] || { cat /tmp/window.log; exit 1; }
  echo '== the window started on the offscreen platform and was stopped after 5 s'
"
echo "== lintian"
command -v lintian >/dev/null || apt-get install -y -qq --no-install-recommends lintian
# Waived, each for a reason given in packaging/lintian-waivers.txt.
lintian --no-tag-display-limit --suppress-tags-from-file "$top/packaging/lintian-waivers.txt" "$deb" || true
echo "package-check: $(basename "$deb") installed and ran in a clean Debian 12"
