#!/usr/bin/env bash
# Checks the Debian package's program for Debian's hardening with
# hardening-check, less two checks no program built on Debian 12 passes:
# - fortified functions: the program's only libc calls (memcpy, memmove,
#   memset, from inlined C++ library code) copy into memory whose size the
#   compiler cannot know, which fortification leaves unchecked;
# - control-flow protection: hardening-check reads it from the program's
#   IBT/SHSTK property, which the linker sets only when every object has it,
#   and Debian 12's C start files (Scrt1.o, crti.o, crtn.o) have not. The
#   code's own marks are checked here instead: endbr64 on amd64, and on
#   arm64 the return-address signing of branch protection (paciasp); armhf
#   has no such protection.
# Debian 13's hardening-check also reads branch protection, on every
# architecture, from the AArch64 BTI/PAC property, which the linker sets
# only as it sets IBT/SHSTK: that check is left out too where there is one,
# and the code's own marks stand for it.
# usage: check-hardening.sh PACKAGE.deb
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$1" "$work"
program=$work/usr/bin/zelk4
skipped=(--nofortify --nocfprotection)
options=$(hardening-check --help 2>&1 || true)
[[ $options != *--nobranchprotection* ]] || skipped+=(--nobranchprotection)
hardening-check --verbose "${skipped[@]}" "$program"
unprotected=$( (hardening-check --verbose "$program" || true) | sed -n 's/^\s*unprotected: //p' |
              sort | tr '\n' ' ')
[[ $unprotected == "memcpy memmove memset " ]] ||
    { echo "FAIL: unprotected libc functions: $unprotected"; exit 1; }
case $(dpkg-deb -f "$1" Architecture) in
    amd64) objdump=objdump mark=endbr64 flag=-fcf-protection ;;
    arm64) objdump=aarch64-linux-gnu-objdump mark=paciasp flag=-mbranch-protection=standard ;;
    *) echo "ok: hardened"; exit 0 ;;
esac
marks=$("$objdump" -d "$program" | grep -cw "$mark" || true)
[[ $marks -gt 0 ]] || { echo "FAIL: no $mark in the code: not built with $flag"; exit 1; }
echo "ok: hardened, and $marks $mark marks in the code"
