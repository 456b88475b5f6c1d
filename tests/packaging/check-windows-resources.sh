#!/usr/bin/env bash
# Compiles the Windows resource script with mingw-w64's windres, as a 32-bit
# Windows build would, and checks that the icon (six pictures) and the
# manifest's requests made it in.
# usage: check-windows-resources.sh RESOURCE_SCRIPT
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

i686-w64-mingw32-windres --input "$script" --output-format res --output "$work/zelk4.res"
i686-w64-mingw32-windres --input "$work/zelk4.res" --output-format rc --output "$work/dump.rc"

icons=$(grep -c 'RT_ICON \*/' "$work/dump.rc" || true)
[[ $icons -eq 6 ]] || { echo "FAIL: $icons icon pictures, not 6"; exit 1; }
grep -q 'RT_MANIFEST' "$work/dump.rc" || { echo "FAIL: no manifest"; exit 1; }
for wanted in asInvoker Microsoft.Windows.Common-Controls 6.0.0.0; do
    grep -qa "$wanted" "$work/zelk4.res" || { echo "FAIL: manifest lacks $wanted"; exit 1; }
done
echo "ok: icon of 6 pictures and manifest compiled"
