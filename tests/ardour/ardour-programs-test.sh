#!/usr/bin/env bash
# Drives Ardour's headless session tool (Dummy audio backend, no display) through the rounds of
# programs-not-processing.lua: factory programs chosen while the plug-in is not processed (a
# processor deactivated, a track inactive, the engine stopped) or saved at once (20 programs back
# to back; a program and five edits with no audio cycle in between), each checked in Ardour's
# controls at once. Each of its two snapshots is then reopened in a fresh Ardour process: every
# control comes back, and each plug-in's own state is the one saved.
# Usage: ardour-programs-test.sh <Morthwick.vst3> [seconds per Ardour process]
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/driver.sh"
index_bundle

echo "== First Ardour process: the rounds"
run_ardour programs-not-processing.lua

declare -A programOf=([Deactivated]=Demon [Inactive]=Legion [EngineStopped]=Wendigo)
for snapshot in running stopped; do
    echo "== Reopening the snapshot $snapshot in a fresh Ardour process"
    run_ardour reopen-programs.lua "snapshot=$snapshot"
    for track in $(awk -v s="$snapshot" -F'\t' '$1 == s { print $2 }' "$values" | sort -u); do
        saved="$(plugin_state "$session/$snapshot.ardour" "$track")" || fail "no plug-in state of $track in $snapshot"
        if [ -n "${programOf[$track]:-}" ]; then
            grep -q "presetName=\"${programOf[$track]}\"" <<< "$saved" ||
                fail "$track saved under another name than ${programOf[$track]}: ${saved:0:200}"
        fi
        reopened="$(plugin_state "$session/$snapshot-reopened.ardour" "$track")" ||
            fail "no plug-in state of $track in $snapshot reopened"
        [ "$saved" = "$reopened" ] || fail "the plug-in's own state on $track changed across the reopen:
saved:    ${saved:0:300}
reopened: ${reopened:0:300}"
    done
done

echo "PASSED: programs chosen while not processing, or saved at once, survive in Ardour"
