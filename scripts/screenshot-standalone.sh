#!/usr/bin/env bash
# Developer command: builds the standalone application (Release), starts it on a virtual X
# display, waits for its window and saves a screenshot.
#
#   scripts/screenshot-standalone.sh [off|on] [output.png]
#
#   off (default)  the window as it opens, every performance module off
#   on             every performance module switched on with a click on its ON button
#
# The screenshot goes to build/screenshot-standalone-<off|on>.png unless a file is given. Needs
# xvfb-run, xdotool, xwininfo and ImageMagick's import (Debian: xvfb xdotool x11-utils
# imagemagick). Never uses the desktop's display: the application runs under `xvfb-run -a`, with
# a home folder of its own so that no saved settings or presets change the picture.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
modules="${1:-off}"
output="${2:-$root/build/screenshot-standalone-$modules.png}"
case "$modules" in
    off | on) ;;
    *)
        echo "usage: $0 [off|on] [output.png]" >&2
        exit 2
        ;;
esac
for tool in xvfb-run xdotool xwininfo import; do
    if ! command -v "$tool" > /dev/null; then
        echo "$tool is missing (apt-get install xvfb xdotool x11-utils imagemagick)" >&2
        exit 1
    fi
done

export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$root/build/release" -j4 --target Morthwick_Standalone > /dev/null
app="$root/build/release/processor/Morthwick_artefacts/Release/Standalone/Morthwick"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$(dirname "$output")"

# Runs on the virtual display: start, wait for the editor, click, capture, quit.
inner() {
    local app="$1" modules="$2" output="$3"
    "$app" > /dev/null 2>&1 &
    local pid=$!
    local window=""
    for _ in $(seq 1 100); do
        window="$(xdotool search --onlyvisible --name '^Morthwick$' 2> /dev/null | head -n 1 || true)"
        [ -n "$window" ] && break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        echo "the window did not appear" >&2
        kill "$pid" 2> /dev/null || true
        return 1
    fi
    # The first paint renders the artwork; give it and the first refresh ticks time.
    sleep 2
    if [ "$modules" = on ]; then
        # The editor is the window's bottom-right 1180 x 850 (a title bar and possibly a
        # notice band sit above it); the ON buttons are the modules' power buttons.
        local geometry width height
        geometry="$(xwininfo -id "$window")"
        width="$(awk '/Width:/ {print $2}' <<< "$geometry")"
        height="$(awk '/Height:/ {print $2}' <<< "$geometry")"
        local border=$(((width - 1180) / 2))
        local left=$border top=$((height - 850 - border))
        for x in 399 555 752 940 1130; do
            xdotool mousemove --window "$window" $((left + x)) $((top + 668)) click 1
            sleep 0.2
        done
        xdotool mousemove --window "$window" 5 5
        sleep 1
    fi
    import -window "$window" "$output"
    kill "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
}

# xvfb-run is a POSIX shell script, which drops exported functions: the function travels as text.
HOME="$home" xvfb-run -a -s "-screen 0 1400x1100x24" \
    bash -c "$(declare -f inner); inner \"\$@\"" _ "$app" "$modules" "$output"
echo "Screenshot written to $output"
