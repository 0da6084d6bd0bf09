#!/usr/bin/env bash
# Renders the whole engine through the scenes of bench/RenderEngine.cpp and compares every
# output byte for byte with a reference rendering.
#
#   scripts/compare-renders.sh <build folder> <reference folder>
#
# A reference folder that does not exist yet is created from this build (render the unchanged
# code first). Exits non-zero when any output differs or is missing.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:?build folder}"
reference="${2:?reference folder}"
tool="$build/bench/engine_render"
speech="$root/tests/fixtures/spoken-phrase-48k.wav"

if [[ ! -d "$reference" ]]; then
    mkdir -p "$reference"
    "$tool" "$reference" "$speech"
    echo "reference written to $reference"
    exit 0
fi

current="$(mktemp -d)"
trap 'rm -rf "$current"' EXIT
"$tool" "$current" "$speech" > /dev/null
status=0
for expected in "$reference"/*.f32; do
    name="$(basename "$expected")"
    if cmp -s "$expected" "$current/$name"; then
        echo "identical  $name"
    else
        echo "DIFFERENT  $name"
        status=1
    fi
done
exit $status
