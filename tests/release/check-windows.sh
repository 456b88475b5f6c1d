#!/usr/bin/env bash
# Checks a release's Windows artefacts of both widths: the exe in each ZIP
# (its kind, imports and resources as for any build; its hardening: ASLR with
# a .reloc section, DEP, high-entropy ASLR on 64 bits; its header's time
# stamp SOURCE_DATE_EPOCH), and each MSI's product, its components' width,
# its folder in Program Files, and the same exe inside.
# usage: check-windows.sh DIST VERSION CHECKOUT   (SOURCE_DATE_EPOCH: by default the checkout's last commit time)
set -euo pipefail
dist=$(cd "$1" && pwd) version=$2
# The installer's version has the year's last two digits: 2016.1.30 as 16.1.30.
msi_version=${version#20}
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$3" log -1 --format=%ct)}
here=$(dirname "$0")
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for width in win32 win64; do
    name=zelk4-$version-$width
    if [[ $width == win64 ]]; then
        format=PE32+ objdump=x86_64-w64-mingw32-objdump
        flags=(HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT) attributes=256 folder=ProgramFiles64Folder
    else
        format=PE32 objdump=i686-w64-mingw32-objdump
        flags=(DYNAMIC_BASE NX_COMPAT) attributes=0 folder=ProgramFilesFolder
    fi
    python3 -m zipfile -e "$dist/$name.zip" "$work/$width"
    exe=$work/$width/zelk4.exe
    "$here/../packaging/check-windows-resources.sh" "$exe" "$format" "$version"

    $objdump -p "$exe" >"$work/headers"
    for flag in "${flags[@]}"; do
        grep -qx "[[:space:]]*$flag" "$work/headers" || fail "$name: no $flag in DllCharacteristics"
    done
    $objdump -h "$exe" | grep -q ' \.reloc ' || fail "$name: no .reloc section"
    header=$(od -An -tu4 -j60 -N4 "$exe")
    stamp=$(od -An -tu4 -j$((header + 8)) -N4 "$exe")
    [[ $((stamp)) -eq $epoch ]] || fail "$name: PE time stamp $((stamp)), not $epoch"
    echo "ok: $name.zip: ${flags[*]}, .reloc, time stamp $epoch"

    msi=$dist/$name.msi
    [[ $(msiinfo export "$msi" Property | sed -n 's/^ProductVersion\t//p' | tr -d '\r') == "$msi_version" ]] ||
        fail "$name.msi is not version $msi_version"
    grep -q "^zelk4.exe	.*	INSTALLDIR	$attributes	" <<<"$(msiinfo export "$msi" Component)" ||
        fail "$name.msi: the exe's component's attributes are not $attributes"
    grep -q "^INSTALLDIR	$folder	zelk4" <<<"$(msiinfo export "$msi" Directory)" ||
        fail "$name.msi does not install into $folder\\zelk4"
    (cd "$work/$width" && msiextract "$msi" >/dev/null)
    cmp "$exe" "$(find "$work/$width" -path '*zelk4/zelk4.exe')" || fail "$name.msi's exe is not the ZIP's"
    echo "ok: $name.msi: version $msi_version into $folder\\zelk4, the same exe"
done
