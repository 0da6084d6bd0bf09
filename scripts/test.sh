#!/usr/bin/env bash
# Installs what is missing, builds Release and runs every test, then builds the engine a
# second time under AddressSanitizer and UndefinedBehaviorSanitizer and runs its tests.
# Exits non-zero when any build or test fails.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"

# JUCE's core embeds __DATE__ and CI builds in a fresh folder: without both settings every
# module would recompile on each run.
export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$root"
jobs="$(nproc)"

echo "== Release build and tests"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build/release" -j "$jobs"
ctest --test-dir "$root/build/release" --output-on-failure -j "$jobs"

echo "== Engine under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$root/build/asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMORTHWICK_ENGINE_ONLY=ON -DMORTHWICK_SANITIZE=address,undefined
cmake --build "$root/build/asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$root/build/asan" --output-on-failure -j "$jobs"
