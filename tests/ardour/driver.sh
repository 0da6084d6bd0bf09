# What the Ardour test drivers share, sourced by each: a home folder of Ardour's own, the bundle
# under test as the only one on Ardour's VST3 path and indexed by Ardour's scanner, one Ardour Lua
# script run under a watchdog (a hang fails with the step it hung in), and the plug-in's own states
# read out of a saved session.
# Sets `work`, `session` and `values`; the caller gives the bundle and the watchdog's seconds.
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

index_bundle() {
    echo "== Indexing the bundle"
    timeout --kill-after=10 "$watchdog" env LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -q -f "$work/vst3/Morthwick.vst3" ||
        fail "Ardour's VST3 scanner failed on $bundle"
}

# Runs one Ardour Lua script with the session's names, any further `name=value` settings and the
# shared steps in front of it.
run_ardour() {
    local script="$1" log="$work/$(basename "$1" .lua)-$RANDOM.log"
    shift
    { printf 'sessionFolder = "%s"\nsessionName = "round"\nvaluesFile = "%s"\n' "$session" "$values"
      for setting in "$@"; do printf '%s = "%s"\n' "${setting%%=*}" "${setting#*=}"; done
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

# The plug-in's own state, as Ardour saved it in a session file: the host-state XML of the first
# plug-in, or of the one on the route named by the second argument.
plugin_state() {
    python3 - "$1" "${2:-}" <<'PY'
import base64, re, sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
for route in root.iter("Route"):
    if sys.argv[2] and route.get("name") != sys.argv[2]:
        continue
    for chunk in route.iter("chunk"):
        text = base64.b64decode(chunk.text).replace(b"\0", b"").decode("utf-8", "replace")
        found = re.search(r"<MORTHWICK.*</MORTHWICK>", text, re.S)
        if found:
            print(found.group(0))
            sys.exit(0)
sys.exit(1)
PY
}
