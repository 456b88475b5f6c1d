#!/usr/bin/env bash
# Checks the Windows program's resources: the icon (six pictures), one
# manifest asking for Common Controls 6.0 and asInvoker, per-monitor DPI
# awareness and naming Windows 7 to 11 as supported, and, in a built exe,
# the version resource. Given the resource script, compiles it with
# mingw-w64's windres first. Given the exe, also checks that it is a GUI
# program of the expected width that needs no DLL beyond Windows' own and
# imports none of the functions that Windows 7 and later brought. Given
# the build folder (--zip), makes its ZIP package with cpack and checks the
# exe in it, alone.
# usage: check-windows-resources.sh RESOURCE_SCRIPT
#        check-windows-resources.sh EXE PE32|PE32+ VERSION
#        check-windows-resources.sh --zip BUILD_DIR PE32|PE32+ VERSION
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

if [[ $1 == --zip ]]; then
    build=$2 format=$3 version=$4
    [[ $format == PE32+ ]] && width=win64 || width=win32
    zip=zelk4-$version-$width.zip
    cpack -G ZIP -B "$work/package" --config "$build/CPackConfig.cmake" >"$work/cpack.log" \
        || { cat "$work/cpack.log"; fail "cpack failed"; }
    [[ -f $work/package/$zip ]] || fail "no $zip made: $(ls "$work/package")"
    contents=$(python3 -c 'import sys, zipfile; print(*zipfile.ZipFile(sys.argv[1]).namelist())' \
               "$work/package/$zip")
    [[ $contents == zelk4.exe ]] || fail "$zip holds $contents, not zelk4.exe alone"
    python3 -m zipfile -e "$work/package/$zip" "$work/unpacked"
    "$0" "$work/unpacked/zelk4.exe" "$format" "$version"
    exit 0
fi

check_manifest() {
    for wanted in asInvoker Microsoft.Windows.Common-Controls 6.0.0.0 \
                  '<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>' \
                  '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2, PerMonitor</dpiAwareness>' \
                  '<compatibility xmlns="urn:schemas-microsoft-com:compatibility.v1">'; do
        grep -qaF "$wanted" "$1" || fail "manifest lacks $wanted"
    done
    # Windows 7, 8, 8.1, and 10 and 11.
    for os in 35138b9a-5d96-4fbd-8e2d-a2440225f93a 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 \
              1f676c76-80e1-4239-95bb-83d0f6d0da78 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
        grep -qa "<supportedOS Id=\"{$os}\"/>" "$1" || fail "manifest does not name {$os} as supported"
    done
}

if [[ $1 == *.rc ]]; then
    i686-w64-mingw32-windres --input "$1" --output-format res --output "$work/zelk4.res"
    i686-w64-mingw32-windres --input "$work/zelk4.res" --output-format rc --output "$work/dump.rc"
    icons=$(grep -c 'RT_ICON \*/' "$work/dump.rc" || true)
    [[ $icons -eq 6 ]] || fail "$icons icon pictures, not 6"
    manifests=$(grep -c 'RT_MANIFEST' "$work/dump.rc" || true)
    [[ $manifests -eq 1 ]] || fail "$manifests manifests, not 1"
    check_manifest "$work/zelk4.res"
    echo "ok: icon of 6 pictures and manifest compiled"
    exit 0
fi

exe=$1 format=$2 version=$3
description=$(file -b "$exe")
# file 5.44 says "PE32 executable (GUI) Intel 80386 ...", 5.46 "PE32 executable
# for MS Windows 4.00 (GUI), Intel i386 ...".
[[ $description =~ ^"$format executable "("for MS Windows "[0-9.]+" ")?"(GUI)" ]] ||
    fail "not a $format GUI program: $description"
[[ $format == PE32+ ]] && objdump=x86_64-w64-mingw32-objdump || objdump=i686-w64-mingw32-objdump
$objdump -p "$exe" >"$work/headers"
grep -q 'Subsystem.*(Windows GUI)' "$work/headers" || fail "subsystem is not Windows GUI"

# Windows' own DLLs only: no compiler run-time beside the exe.
dlls=$(sed -n 's/^\s*DLL Name: //p' "$work/headers" | sort -u)
[[ -n $dlls ]] || fail "no imports found"
for dll in $dlls; do
    grep -qix "$dll" <<<$'kernel32.dll\nuser32.dll\ngdi32.dll\ncomctl32.dll\nmsvcrt.dll\noleacc.dll\nole32.dll\noleaut32.dll' \
        || fail "imports $dll, not one of Windows' own DLLs"
done

# Still starts on Vista and 7: what came later is looked up at run time. The
# DPI functions of 8.1 and 10, and what a compiler's run-time might take from
# Windows 8.
# objdump 2.40 writes "VMA HINT NAME", the hint in decimal; 2.44 "VMA <none> HINT NAME", in hex.
functions=$(sed -n 's/^\s*[0-9a-f]\+\s\+\(<none>\s\+\)\{0,1\}[0-9a-f]\+\s\+\(\S\+\)$/\2/p' "$work/headers")
grep -qx CreateWindowExW <<<"$functions" || fail "no imported functions found"
newer=$(grep -E 'ForDpi$|^GetDpiFor|DpiAwareness|^EnableNonClientDpiScaling$|^GetSystemTimePreciseAsFileTime$|^WaitOnAddress$|^CreateFile2$|^GetCurrentThreadStackLimits$|^SetThreadDescription$' \
        <<<"$functions" || true)
[[ -z $newer ]] || fail "imports functions newer than Vista: $(tr '\n' ' ' <<<"$newer")"

wrestool -l "$exe" >"$work/resources"
icons=$(grep -c -- '--type=3 ' "$work/resources" || true)
[[ $icons -eq 6 ]] || fail "$icons icon pictures, not 6"
icon_groups=$(grep -c -- '--type=14 ' "$work/resources" || true)
[[ $icon_groups -eq 1 ]] || fail "$icon_groups icons, not 1"
manifests=$(grep -c -- '--type=24 ' "$work/resources" || true)
[[ $manifests -eq 1 ]] || fail "$manifests manifests, not 1"
wrestool -x --raw --type=24 "$exe" >"$work/manifest"
check_manifest "$work/manifest"

# The icon's sizes, as the desktop reads them from the exe.
wrestool -x --type=14 "$exe" >"$work/zelk4.ico"
sizes=$(icotool -l "$work/zelk4.ico" | sed -n 's/.*--width=\([0-9]*\).*--bit-depth=32.*/\1/p' | sort -n | tr '\n' ' ')
[[ $sizes == "16 32 48 64 128 256 " ]] || fail "icon sizes at 32 bits per pixel are: $sizes"

# The version resource's strings are UTF-16.
wrestool -x --raw --type=16 "$exe" | iconv -f UTF-16LE -t UTF-8 | tr -c '[:print:]' '\n' \
    | grep -v '^$' >"$work/version"
for field in ProductName:zelk4 ProductVersion:$version FileVersion:$version \
             "FileDescription:zelk4 - Framework for population dynamics model, and similar"; do
    grep -qxA1 "${field%%:*}" "$work/version" || fail "version resource lacks ${field%%:*}"
    grep -xA1 "${field%%:*}" "$work/version" | tail -1 | grep -qx "${field#*:}" \
        || fail "version resource's ${field%%:*} is not ${field#*:}"
done
echo "ok: $format GUI exe, imports $(tr '\n' ' ' <<<"$dlls")(nothing newer than Vista) - 6 icon pictures, one manifest, version $version"
