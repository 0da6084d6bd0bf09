#!/usr/bin/env bash
# Drives Ardour's headless session tool (Dummy audio backend, no display) through one round with
# the built VST3 bundle: a factory program chosen from Ardour's presets, two controls edited, an
# Ardour preset saved and loaded back, the session saved, then reopened in a fresh Ardour process.
# Ardour runs with a home folder of its own, so nothing of the user's is read or written. Every
# Ardour process runs under a watchdog: a hang fails with the step it hung in.
# Usage: ardour-session-test.sh <Morthwick.vst3> [seconds per Ardour process]
set -euo pipefail

bundle="$(cd "$1" && pwd)"
watchdog="${2:-120}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
lua="$(command -v ardour7-lua)"
scanner=/usr/lib/ardour7/ardour-vst3-scanner

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME" "$work/vst3"
unset DISPLAY WAYLAND_DISPLAY
# Ardour finds VST3 bundles on this path; only the one under test is there.
ln -s "$bundle" "$work/vst3/Morthwick.vst3"
export VST3_PATH="$work/vst3"

session="$work/session"
values="$work/values.txt"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Runs one Ardour Lua script with the session's names and the shared steps in front of it.
run_ardour() {
    local script="$1" log="$work/$(basename "$1" .lua).log"
    { printf 'sessionFolder = "%s"\nsessionName = "round"\nvaluesFile = "%s"\n' "$session" "$values"
      cat "$here/steps.lua" "$here/$script"; } > "$work/$script"
    local status=0
    timeout --kill-after=10 "$watchdog" "$lua" "$work/$script" > "$log" 2>&1 || status=$?
    cat "$log"
    local lastStep
    lastStep="$(grep '^STEP: ' "$log" | tail -1 | cut -c7-)"
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        fail "Ardour hung for ${watchdog} s in $script at the step \"$lastStep\""
    fi
    [ "$status" -eq 0 ] || fail "Ardour ended with status $status in $script at the step \"$lastStep\""
    grep -q '^DONE$' "$log" || fail "$script did not finish (last step \"$lastStep\")"
}

# The plug-in's own state, as Ardour saved it in a session file: the host-state XML.
plugin_state() {
    sed -n 's:.*<chunk>\(.*\)</chunk>.*:\1:p' "$1" | head -1 | base64 -d | tr -d '\0' |
        grep -a -o '<MORTHWICK.*</MORTHWICK>'
}

echo "== Indexing the bundle"
timeout --kill-after=10 "$watchdog" env LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -q -f "$work/vst3/Morthwick.vst3" ||
    fail "Ardour's VST3 scanner failed on $bundle"

echo "== First Ardour process"
run_ardour create-session.lua
first="$(plugin_state "$session/round.ardour")" || fail "no plug-in state in the saved session"
grep -q 'presetName="Hellhound"' <<< "$first" || fail "the saved state lost the program's name: ${first:0:200}"
grep -q '<PARAM id="pitch" value="12.0"/>' <<< "$first" || fail "the saved state lost the edited pitch"

echo "== Second Ardour process"
run_ardour reopen-session.lua
second="$(plugin_state "$session/reopened.ardour")" || fail "no plug-in state in the session saved again"
[ "$first" = "$second" ] || fail "the plug-in's own state changed across the reopen:
saved:    ${first:0:300}
reopened: ${second:0:300}"

echo "PASSED: program, Ardour preset and session round trip in Ardour"
