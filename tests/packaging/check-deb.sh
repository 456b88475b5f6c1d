#!/usr/bin/env bash
# Builds the Debian package from a build tree (or takes a built one),
# unpacks it into a temporary root and checks what a desktop needs of it;
# then starts the unpacked program in a real X session and waits for its
# first activation and start-up log, or goes through the driver's scenarios
# given.
# usage: check-deb.sh BUILD_DIR|PACKAGE.deb E2E_DRIVER [SCENARIO...]
set -euo pipefail
build=$1 driver=$2
shift 2
scenarios=("${@:-startup}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [[ $build == *.deb ]]; then
    deb=$build
else
    cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >/dev/null
    deb=$(echo "$work"/out/zelk4_*.deb)
fi
[[ -f $deb ]] || { echo "FAIL: no package built"; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
[[ $depends == *libqt5widgets5* || $depends == *libqt6widgets6* ]] ||
    { echo "FAIL: no Qt Widgets library among the dependencies"; exit 1; }

root=$work/root
dpkg-deb -x "$deb" "$root"
for file in usr/bin/zelk4 usr/share/applications/zelk4.desktop \
            usr/share/metainfo/org.example.popdyn.zelk4.metainfo.xml \
            usr/share/doc/zelk4/copyright usr/share/doc/zelk4/changelog.gz \
            usr/share/man/man1/zelk4.1.gz \
            usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/zelk4.png; do
    [[ -f $root/$file ]] || { echo "FAIL: $file missing from the package"; exit 1; }
done
for size in 16 32 48 64 128 256; do
    info=$(file -b "$root/usr/share/icons/hicolor/${size}x$size/apps/zelk4.png")
    [[ $info == "PNG image data, $size x $size, 8-bit/color RGBA"* ]] ||
        { echo "FAIL: ${size}x$size icon is $info"; exit 1; }
done
desktop-file-validate "$root/usr/share/applications/zelk4.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.example.popdyn.zelk4.metainfo.xml"
echo "ok: package contents"

for scenario in "${scenarios[@]}"; do
    /usr/bin/python3 "$driver" --program "$root/usr/bin/zelk4" "$scenario"
done
