#!/usr/bin/env bash
# Signs a release with a throwaway certificate authority and code-signing
# certificate made here by openssl, twice (the second time a day later by the
# clock, under another time zone and locale), and checks that both give the
# same bytes, that every exe (in its ZIP and in its MSI) and every MSI passes
# osslsigncode's verification against that authority (SHA-256, signed at
# SOURCE_DATE_EPOCH, with the program's name and the tutorial's address), and
# that a copy with one byte changed does not.
# usage: check-signing.sh CHECKOUT WORK
set -euo pipefail
checkout=$1 work=$2
here=$(dirname "$0")
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$work"
mkdir -p "$work/keys"
work=$(cd "$work" && pwd)
keys=$work/keys

# Valid from ten years before now, so that it is at SOURCE_DATE_EPOCH too.
past() { faketime -f -3650d "$@"; }
past openssl req -x509 -newkey rsa:2048 -nodes -days 7300 -subj "/CN=zelk4 test authority" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    -keyout "$keys/ca.key" -out "$keys/ca.pem" 2>/dev/null
past openssl req -newkey rsa:2048 -nodes -subj "/CN=The zelk4 developers" \
    -keyout "$keys/signer.key" -out "$keys/signer.csr" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' \
    >"$keys/signer.ext"
past openssl x509 -req -in "$keys/signer.csr" -CA "$keys/ca.pem" -CAkey "$keys/ca.key" \
    -CAcreateserial -days 7300 -extfile "$keys/signer.ext" -out "$keys/signer.pem" 2>/dev/null
echo "a password of the test's own" >"$keys/password"
openssl pkcs12 -export -inkey "$keys/signer.key" -in "$keys/signer.pem" -certfile "$keys/ca.pem" \
    -passout "file:$keys/password" -out "$keys/signer.p12"

export ZELK4_SIGN_PKCS12=$keys/signer.p12 ZELK4_SIGN_PASSWORD_FILE=$keys/password
"$here/build-release.sh" "$checkout" "$work/signed" | tee "$work/make-release.log" | tail -1
grep -q "signed with" "$work/make-release.log" || fail "make-release did not say it signed"
FAKETIME_OFFSET=+1d TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 \
    "$here/build-release.sh" "$checkout" "$work/signed-again" >/dev/null
cmp "$work/signed/SHA256SUMS" "$work/signed-again/SHA256SUMS" ||
    { diff "$work/signed/SHA256SUMS" "$work/signed-again/SHA256SUMS"; fail "two signed releases differ"; }
echo "ok: two signed releases are the same bytes"

# The time make-release signed at: SOURCE_DATE_EPOCH where given, else the commit's.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$checkout" log -1 --format=%ct)}
signing_time=$(LC_ALL=C date -u -d "@$epoch" '+%b %e %H:%M:%S %Y GMT')
verify() { osslsigncode verify -CAfile "$keys/ca.pem" -in "$1" >"$work/verify.log" 2>&1; }
for msi in "$work"/signed/*.msi; do
    name=$(basename "$msi" .msi)
    python3 -m zipfile -e "$work/signed/$name.zip" "$work/$name/zip"
    (cd "$work/$name" && msiextract "$msi" >/dev/null)
    in_msi=$(find "$work/$name" -path '*zelk4/zelk4.exe' -not -path '*/zip/*')
    cmp "$work/$name/zip/zelk4.exe" "$in_msi" || fail "$name: the MSI's exe is not the ZIP's"
    for file in "$work/$name/zip/zelk4.exe" "$msi"; do
        verify "$file" || { cat "$work/verify.log"; fail "$file does not verify"; }
        grep -q "Signature verification: ok" "$work/verify.log" || fail "$file: $(cat "$work/verify.log")"
        for wanted in "Message digest algorithm *: SHA256" "Signing time: $signing_time" \
                      "URL description: http://popdyn.example.org/lut/lt3Ng-1.htm" "Text description: zelk4"; do
            grep -q "^\s*$wanted\s*$" "$work/verify.log" || fail "$file's signature lacks $wanted"
        done
    done
    echo "ok: $name: the exe and the MSI verify against the test authority"
done

# One byte changed: in the exe's code, and in the MSI's cabinet.
for file in "$work/zelk4-"*"-win64/zip/zelk4.exe" "$work/signed/"*-win64.msi; do
    tampered=$work/tampered-$(basename "$file")
    cp "$file" "$tampered"
    size=$(stat -c %s "$tampered")
    printf '\x5a' | dd of="$tampered" bs=1 seek=$((size / 2)) conv=notrunc status=none
    cmp -s "$file" "$tampered" && printf '\xa5' | dd of="$tampered" bs=1 seek=$((size / 2)) conv=notrunc status=none
    if verify "$tampered"; then fail "a tampered $(basename "$file") verifies"; fi
    echo "ok: a tampered $(basename "$file") fails verification"
done
