#!/usr/bin/env bash
# tools/remove-tree on trees that still have things mounted in them and
# processes at work there, as a half-made root has: what is mounted there
# from outside must survive, whatever it holds, and a tree it cannot unmount
# everything from must be left whole. It runs in user, mount and PID
# namespaces of its own, as root and as any other user alike: nothing
# mounted or started here outlives it.
set -euo pipefail
remove_tree=$(cd "$(dirname "$0")/../.." && pwd)/tools/remove-tree
if [[ ${1:-} != --inside ]]; then
    namespaces=(unshare --user --map-root-user --mount --propagation private --pid --fork --mount-proc)
    "${namespaces[@]}" true 2>/dev/null || { echo "SKIP: no user namespaces here"; exit 77; }
    # Removed from out here, where nothing is mounted in it.
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    "${namespaces[@]}" "$0" --inside "$scratch"
    exit
fi

scratch=$2
failures=0
check() {
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
wait_until() {
    local what=$1 deadline=$((SECONDS + 10))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || { echo "FAIL: waited in vain for $what"; exit 1; }
        sleep 0.05
    done
}
links_to() { [[ $(readlink "$1") == "$2" ]]; }
ended() { [[ $(ps -o stat= -p "$1") != [^Z]* ]]; }
mounted() { findmnt --mountpoint "$1" >/dev/null; }
absent() { [[ ! -e $1 ]]; }

# The host's stand-in: a shared mount, as systemd makes / and /dev, with a
# tmpfs of its own inside (its /dev/shm), each holding a marker.
host=$scratch/host
mkdir -p "$host/shm"
mount --bind "$host" "$host" && mount --make-shared "$host"
mount -t tmpfs tmpfs "$host/shm"
touch "$host/marker" "$host/shm/marker"

# A half-made root: the host's /dev bound in with what is mounted in it, a
# folder of the host's bound in at a name with a blank, a tmpfs with one of
# the host's bound inside; a process at work in its /dev, another chrooted
# into it.
tree=$scratch/tree
mkdir -p "$tree/dev" "$tree/with blank" "$tree/tmp"
mount --rbind "$host" "$tree/dev"
mount --bind "$host/shm" "$tree/with blank"
mount -t tmpfs tmpfs "$tree/tmp" && mkdir "$tree/tmp/nested" && mount --bind "$host" "$tree/tmp/nested"
(cd "$tree/dev" && exec sleep infinity) &
in_folder=$!
/usr/bin/python3 -c 'import os, sys, time; os.chroot(sys.argv[1]); time.sleep(1e6)' "$tree" &
in_root=$!
wait_until "a process in the tree's /dev" links_to "/proc/$in_folder/cwd" "$tree/dev"
wait_until "a process chrooted into the tree" links_to "/proc/$in_root/root" "$tree"

check "remove-tree removes the tree" "$remove_tree" "$tree"
check "the tree is gone" absent "$tree"
check "the process at work in it has ended" ended "$in_folder"
check "the process chrooted into it has ended" ended "$in_root"
for kept in "$host/marker" "$host/shm/marker"; do
    check "${kept#"$scratch"/} is kept" test -e "$kept"
done
check "host/shm is still mounted" mounted "$host/shm"

# A process group that ignores being asked to end, working outside the
# tree: it is killed.
tree=$scratch/made
mkdir -p "$tree"
setsid sh -c 'trap "" TERM; exec sleep infinity' &
maker=$!
disown   # its killing is no news
wait_until "the group's process" links_to "/proc/$maker/exe" "$(realpath /bin/sleep)"
check "remove-tree --group removes the tree" "$remove_tree" --group "$maker" "$tree"
check "the group has ended" ended "$maker"
check "its tree is gone" absent "$tree"

# Run in a user namespace of its own, remove-tree cannot unmount what came
# with its mount namespace (the kernel locks such mounts): it refuses the
# tree and leaves it whole.
tree=$scratch/locked
mkdir -p "$tree/mounted"
mount -t tmpfs tmpfs "$tree/mounted"
touch "$tree/kept" "$tree/mounted/kept"
refused() {
    local said
    ! said=$(unshare --user --map-root-user --mount "$remove_tree" "$tree" 2>&1) &&
        [[ $said == *"still mounted under it: $tree/mounted"* ]]
}
check "remove-tree refuses a tree it cannot unmount everything from" refused
check "the refused tree is whole" test -e "$tree/kept" -a -e "$tree/mounted/kept"

echo "$failures failed"
[[ $failures -eq 0 ]]
