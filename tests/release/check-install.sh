#!/usr/bin/env bash
# Installs each Debian package as its user would, with apt and what apt pulls
# in by default (recommendations too), on a fresh root of the Debian release
# SUITE made from Debian's archive with mmdebstrap, one root for each package:
# the build machine's architecture, with the package's beside it (multiarch).
# Then starts the installed program there in a real X session, under
# qemu-user where it is for another processor, and goes through the driver's
# startup and years scenarios.
# usage: check-install.sh SUITE E2E_DRIVER PACKAGE.deb...
set -euo pipefail
suite=$1 driver=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
mirror=${ZELK4_DEBIAN_MIRROR:-http://deb.debian.org/debian}
native=$(dpkg --print-architecture)
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
remove_tree=("$here/../../tools/remove-tree" --sudo)

work=$(mktemp -d "${TMPDIR:-/var/tmp}/zelk4-install.XXXXXX")
# mmdebstrap mounts /dev, /proc and /sys in a root while it works: where it
# was stopped halfway, they are let go, and what still works there ended,
# before anything is removed. A signal's trap runs once the command it came
# during (mmdebstrap, say) has ended.
trap '"${remove_tree[@]}" "$work"' EXIT
trap 'exit 1' INT TERM HUP

# What each package's root is made of, but for the package: made once, copied for each.
architectures=$native
for deb in "$@"; do
    arch=$(dpkg-deb -f "$deb" Architecture)
    [[ ,$architectures, == *,$arch,* ]] || architectures+=,$arch
done
include=()
[[ $architectures == "$native" ]] || include=(--include=qemu-user-static)
started=$SECONDS
# Documentation and manual pages are left out: nothing here reads them.
"${sudo[@]}" mmdebstrap --variant=apt --architectures="$architectures" "${include[@]}" \
    --aptopt='APT::Install-Recommends "true"' --dpkgopt=force-unsafe-io \
    --dpkgopt='path-exclude=/usr/share/doc/*' --dpkgopt='path-exclude=/usr/share/man/*' \
    "$suite" "$work/base" "$mirror"
# mmdebstrap leaves no package lists behind; a user's machine has them.
"${sudo[@]}" "$here/in-root" "$work/base" apt-get update
echo "ok: $suite root ($architectures) made in $((SECONDS - started)) s"

for deb in "$@"; do
    arch=$(dpkg-deb -f "$deb" Architecture)
    case $arch in
        "$native") emulator=() ;;
        arm64) emulator=(/usr/bin/qemu-aarch64-static) ;;
        armhf) emulator=(/usr/bin/qemu-arm-static) ;;
        *) echo "FAIL: no emulator known for $arch"; exit 1 ;;
    esac
    root=$work/$arch
    started=$SECONDS
    "${sudo[@]}" cp -a "$work/base" "$root"
    # Not in /tmp, where the host's is seen.
    "${sudo[@]}" cp "$deb" "$root/var/tmp/"
    # Where a package's scripts run a program of another architecture, they
    # fail to run it (there is no binfmt here) and go on, as dpkg lets them.
    "${sudo[@]}" "$here/in-root" "$root" apt-get install --yes "/var/tmp/${deb##*/}"
    echo "ok: $(basename "$deb") installed on $suite in $((SECONDS - started)) s:" \
        "$("$here/in-root" "$root" dpkg-query -W -f='${Package}:${Architecture} ${Version} ${Status}' zelk4)"
    # The desktop's sans-serif, which the buttons are drawn in, is a
    # proportional face: with Liberation alone, fontconfig gives Liberation
    # Mono, and the buttons' texts no longer fit them.
    face=$(FONTCONFIG_SYSROOT=$root fc-match -f '%{family[0]} %{spacing}' sans-serif)
    [[ $face != *" 100" ]] || { echo "FAIL: sans-serif on $suite is monospace: $face"; exit 1; }
    echo "ok: sans-serif is $face"
    for scenario in startup years; do
        ZELK4_EMULATOR="$here/in-root $root ${emulator[*]}" \
            /usr/bin/python3 "$driver" --program /usr/bin/zelk4 "$scenario"
    done
    "${remove_tree[@]}" "$root"
done
