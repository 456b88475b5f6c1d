#!/usr/bin/env bash
# Checks the forge's workflow files: each against the forge's workflow
# schema (action-validator), and each command a step runs is one of the
# tree's own scripts, on one line of its own (run: SCRIPT ARGS), so that
# another forge's CI runs the same ones.
# usage: check-workflows.sh NODE_MODULES CHECKOUT
set -euo pipefail
modules=$1 checkout=$2
status=0
fail() { echo "FAIL: $*"; status=1; }
workflows=("$checkout"/.github/workflows/*.yml)
[[ -f ${workflows[0]} ]] || { echo "FAIL: no workflow in $checkout/.github/workflows"; exit 1; }
for workflow in "${workflows[@]}"; do
    name=${workflow#"$checkout"/}
    "$modules/.bin/action-validator" "$workflow" || fail "$name does not pass action-validator"
    runs=0
    while IFS= read -r line; do
        runs=$((runs + 1))
        command=$(sed -E 's/^[[:space:]]*(-[[:space:]]+)?run:[[:space:]]*//' <<<"$line")
        script=${command%% *}
        if [[ $command =~ [\;\&\|\<\>\`]|\$\( || $command == [\|\>]* ]]; then
            fail "$name: \"$command\" is more than one of the tree's scripts"
        elif [[ $script != [a-z.]*/* || ! -x $checkout/$script || ! -f $checkout/$script ]]; then
            fail "$name: \"$command\" runs $script, which is no script of the tree"
        else
            echo "ok: $name runs $command"
        fi
    done < <(grep -E '^[[:space:]]*(-[[:space:]]+)?run:' "$workflow")
    # A run: that the pattern above did not see (a run of defaults, a key in quotes).
    [[ $(grep -vE '^[[:space:]]*#' "$workflow" | grep -cE '\brun"?[[:space:]]*:' || true) -eq $runs ]] ||
        fail "$name: a run: written otherwise than \"run: SCRIPT\""
done
exit "$status"
