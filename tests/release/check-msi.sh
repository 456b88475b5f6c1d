#!/usr/bin/env bash
# Installs a release's MSI of one width under Wine, in a prefix of its own,
# as Windows installs it (msiexec /qn), and checks what it leaves: the exe in
# Program Files\zelk4, the Start-menu shortcut to it, the "Apps & features"
# entry; starts the installed program and waits for its start-up log; then
# installs a higher version over it (one entry left, the new one), refuses the
# older one over that, and uninstalls, leaving nothing behind.
# The installer runs in a 64-bit prefix (WINE64, the 64-bit loader), for
# either width, as it does on 64-bit Windows; the program starts with LOADER,
# the loader of its width. A 32-bit program cannot start on a machine that
# runs no 32-bit code: there that step alone is skipped.
# usage: check-msi.sh DIST VERSION win32|win64 WINE64 LOADER PROBE E2E_DRIVER
set -euo pipefail
dist=$(cd "$1" && pwd) version=$2 width=$3 wine64=$4 loader=$5 probe=$6 driver=$7
here=$(cd "$(dirname "$0")" && pwd)
# The installer's version has the year's last two digits: 2016.1.30 as 16.1.30.
msi_version=${version#20}
root=$here/../..
fail() { echo "FAIL: $*"; exit 1; }

if ! problem=$("$wine64" --version 2>&1); then
    echo "SKIP: $wine64 cannot run on this machine: $problem"
    exit 77
fi
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
trap '"$root/tests/wine/end-prefix" "$WINEPREFIX"; rm -rf "$work"' EXIT
ZELK4_WINE_LOADER=$wine64 "$root/tests/wine/make-prefix" "$WINEPREFIX" >/dev/null
# No Linux menu entries for the shortcuts; no Mono or Gecko prompts.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
in_prefix() { "$wine64" "$@"; }
windows_path() { echo "Z:${1//\//\\}"; }
msiexec() { # ACTION MSI|{CODE} LOG
    local status=0
    in_prefix msiexec "$1" "$2" /qn /l*v "$(windows_path "$3")" || status=$?
    wineserver -w
    return $status
}

if [[ $width == win64 ]]; then
    arch=x64 program_files="Program Files" uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
else
    arch=x86 program_files="Program Files (x86)" uninstall_key='HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall'
fi
msi=$dist/zelk4-$version-$width.msi
python3 -m zipfile -e "$dist/zelk4-$version-$width.zip" "$work/zip"
exe=$work/zip/zelk4.exe
product_code() { msiinfo export "$1" Property | sed -n 's/^ProductCode\t//p' | tr -d '\r'; }
entry() { # the uninstall entry's values, nothing when there is none
    local values
    values=$(in_prefix reg query "$uninstall_key\\$1" 2>/dev/null) || return 0
    tr -d '\r' <<<"$values"
}
value() { sed -n "s/^ *$1 *REG_[A-Z_]* *//p" <<<"$2"; }
entries() { # how many uninstall entries are named zelk4
    in_prefix reg query "$uninstall_key" /s 2>/dev/null | tr -d '\r' | grep -c 'DisplayName *REG_SZ *zelk4$' || true
}

# Install.
msiexec /i "$(windows_path "$msi")" "$work/install.log" || { tail -40 "$work/install.log"; fail "msiexec /i failed"; }
installed="$WINEPREFIX/drive_c/$program_files/zelk4"
cmp "$exe" "$installed/zelk4.exe" || fail "the installed exe is not the release's"
[[ $(ls "$installed") == zelk4.exe ]] || fail "Program Files\\zelk4 holds $(ls "$installed")"
echo "ok: C:\\$program_files\\zelk4\\zelk4.exe is the release's exe"

shortcuts=$(find "$WINEPREFIX/drive_c" -name '*.lnk' -path '*Start Menu*')
[[ $(wc -l <<<"$shortcuts") -eq 1 && $shortcuts == */Programs/zelk4.lnk ]] ||
    fail "Start-menu shortcuts: ${shortcuts:-none}"
target="C:\\$program_files\\zelk4\\zelk4.exe"
grep -qaF "$target" "$shortcuts" || fail "the shortcut does not point at $target"
# Its icon, working folder and description are UTF-16 strings in the link.
code=$(product_code "$msi")
link_strings=$(strings -a -el "$shortcuts")
for wanted in "C:\\windows\\Installer\\$code\\zelk4.ico" "C:\\$program_files\\zelk4\\" \
              "Framework for population dynamics model, and similar"; do
    grep -qF "$wanted" <<<"$link_strings" || fail "the shortcut lacks $wanted"
done
echo "ok: Start menu shortcut zelk4 to $target, with the icon"

key=$(entry "$code")
[[ -n $key ]] || fail "no uninstall entry $code"
for field in "DisplayName:zelk4" "DisplayVersion:$msi_version" "Publisher:The zelk4 developers" \
             "URLInfoAbout:http://popdyn.example.org/lut/lt3Ng-1.htm" "NoModify:0x1" "NoRepair:0x1"; do
    [[ $(value "${field%%:*}" "$key") == "${field#*:}" ]] ||
        fail "uninstall entry's ${field%%:*} is '$(value "${field%%:*}" "$key")', not '${field#*:}'"
done
# "Apps & features" takes the icon from the product's registration.
icon=$(in_prefix reg query 'HKLM\Software\Classes\Installer\Products' /s 2>/dev/null | tr -d '\r' |
       sed -n "s/^ *ProductIcon *REG_SZ *\(C:.*$code.*\)/\1/p")
[[ -n $icon ]] || fail "no product icon registered for $code"
icon_file=$WINEPREFIX/drive_c/$(tr '\\' / <<<"${icon#C:\\}")
cmp "$icon_file" "$root/packaging/icons/zelk4.ico" || fail "the product icon $icon is not zelk4.ico"
echo "ok: uninstall entry $code: zelk4 $version, its publisher, icon and link, no modify or repair"

# Started from where it was installed, it shows its window with the start-up log.
# Wine names a file inside the prefix's drive_c by its C: path: the program
# runs as C:\...\zelk4\zelk4.exe.
if problem=$("$loader" --version 2>&1); then
    /usr/bin/python3 "$driver" --program "$installed/zelk4.exe" --probe "$probe" --loader "$loader" startlog
else
    echo "SKIP: the installed program not started: $loader cannot run on this machine: $problem"
fi

# A higher version replaces it: one entry afterwards, the new one. The next
# year's, so that the year's place in the installer's version is compared.
IFS=. read -r major minor patch <<<"$version"
newer=$((major + 1)).$minor.$patch
SOURCE_DATE_EPOCH=$(date +%s) "$root/packaging/windows/make-msi" "$exe" "$arch" "$newer" "$work/newer.msi"
newer_code=$(product_code "$work/newer.msi")
[[ $newer_code != "$code" ]] || fail "version $newer has the product code of $version"
msiexec /i "$(windows_path "$work/newer.msi")" "$work/upgrade.log" || { tail -40 "$work/upgrade.log"; fail "the upgrade failed"; }
[[ $(entries) -eq 1 ]] || fail "$(entries) uninstall entries after the upgrade"
[[ $(value DisplayVersion "$(entry "$newer_code")") == "${newer#20}" ]] || fail "no entry for $newer"
[[ -z $(entry "$code") ]] || fail "the entry of $version stays after the upgrade"
echo "ok: $newer replaced $version, one uninstall entry"

# The older one over it is refused, by the launch condition that shows the
# message (with /qn, only Windows' event log would show it; Wine's installer
# log names the newer product found).
message="A newer version of zelk4 is already installed."
if msiexec /i "$(windows_path "$msi")" "$work/downgrade.log"; then
    fail "$version installed over $newer"
fi
grep -qaF "WIX_DOWNGRADE_DETECTED = $newer_code" "$work/downgrade.log" ||
    { tail -40 "$work/downgrade.log"; fail "$version refused, but not for the newer one installed"; }
grep -qxF "NOT WIX_DOWNGRADE_DETECTED	$message" <<<"$(msiinfo export "$msi" LaunchCondition | tr -d '\r')" ||
    fail "no launch condition with the message '$message'"
[[ $(entries) -eq 1 && -n $(entry "$newer_code") ]] || fail "the refused downgrade changed the entries"
echo "ok: $version over $newer refused: $message"

# Uninstalling leaves nothing behind.
msiexec /x "$newer_code" "$work/uninstall.log" || { tail -40 "$work/uninstall.log"; fail "msiexec /x failed"; }
[[ ! -e $installed ]] || fail "C:\\$program_files\\zelk4 is still there"
[[ -z $(find "$WINEPREFIX/drive_c" -name 'zelk4*.lnk') ]] || fail "the shortcut is still there"
[[ $(entries) -eq 0 ]] || fail "an uninstall entry is still there"
[[ ! -e $icon_file ]] || fail "the product icon is still there"
echo "ok: msiexec /x left no file, folder, shortcut or entry"
