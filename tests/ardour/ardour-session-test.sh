#!/usr/bin/env bash
# Drives Ardour's headless session tool (Dummy audio backend, no display) through one round with
# the built VST3 bundle: a factory program chosen from Ardour's presets, two controls edited, an
# Ardour preset saved and loaded back, the session saved, then reopened in a fresh Ardour process.
# Ardour runs with a home folder of its own, so nothing of the user's is read or written. Every
# Ardour process runs under a watchdog: a hang fails with the step it hung in.
# Usage: ardour-session-test.sh <Morthwick.vst3> [seconds per Ardour process]
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/driver.sh"
index_bundle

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
