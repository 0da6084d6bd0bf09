#!/usr/bin/env bash
# Renders the spoken phrase through every factory program and writes the sound fingerprints
# that the fingerprint test compares against (tests/fixtures/fingerprints/program-NN.txt).
# Run it only after an intended change of sound, and commit the files it writes.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$root"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/release" -j "$(nproc)" --target reliability_fingerprint_tests
"$root/build/release/tests/reliability/reliability_fingerprint_tests" \
    --write-fingerprints "$root/tests/fixtures/fingerprints"
