#!/usr/bin/env bash
# Installs what is missing, checks the formatting of every C++ file and that the editor's
# includes keep to its rooms; builds only the tests that matter under each sanitizer and runs
# them (engine, processor, editor, bad-data and XML fuzz tests under AddressSanitizer +
# UndefinedBehaviorSanitizer, the two-thread test and the editor tests, whose artwork's base
# image is computed on helper threads, under ThreadSanitizer); runs the engine, fingerprint and
# editor artwork tests on the plain (non-SSE2) code paths; then builds Release and runs every
# test. Every build treats a warning in the project's own code or tests as an error.
# Exits non-zero when the formatting, the rooms, any build or any test fails.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"

# JUCE's core embeds __DATE__ and CI builds in a fresh folder: without these settings every
# module would recompile on each run (the sanitizer builds carry debug information, which
# would otherwise tie each cache entry to the folder it was built in).
export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
jobs="$(nproc)"

leg() { echo "== $1 ($(date +%T))"; }

# First, as it takes a second and a build takes minutes.
leg "Formatting and the editor's rooms"
bash "$root/scripts/check-format.sh"
python3 "$root/scripts/check-editor-rooms.py"

# The sanitizer legs run the test programs directly: ctest would also list the programs
# these builds leave out.
leg "Engine, processor, editor, bad-data, XML fuzz and host tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$root/build/asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMORTHWICK_SANITIZE=address,undefined -DMORTHWICK_BUILD_BENCH=OFF -DMORTHWICK_WERROR=ON
cmake --build "$root/build/asan" -j "$jobs" \
    --target engine_tests processor_tests reliability_data_tests reliability_xml_fuzz_tests \
    editor_tests morthwick_host_test
# The XML fuzz test takes many more documents here than in the Release run (about 30 s).
for program in engine/engine_tests processor/processor_tests reliability/reliability_data_tests \
    reliability/reliability_xml_fuzz_tests editor/editor_tests; do
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    MORTHWICK_XML_FUZZ_CASES=5000 \
        "$root/build/asan/tests/$program"
done
# The VST3 hosted through the interfaces and through JUCE's hosting: restart requests from the
# host's threads, a host that locks across its calls, instances released right after a call,
# and a host that misbehaves (blocks, buses, rates, streams and values it should not give).
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$root/build/asan/tests/processor/morthwick_host_test_artefacts/RelWithDebInfo/morthwick_host_test" \
    --gtest_filter='HostThreads*:HostKinds/LockingHost*:HostKinds/HostTeardown*:WindowRunLoops/HostWindowRunLoop*:Vst3HostRelease*:StateTrailer*:*MisbehavingHost*'

leg "Two-thread test, editor tests and host-thread tests under ThreadSanitizer"
cmake -S "$root" -B "$root/build/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMORTHWICK_SANITIZE=thread -DMORTHWICK_BUILD_BENCH=OFF -DMORTHWICK_WERROR=ON
cmake --build "$root/build/tsan" -j "$jobs" \
    --target reliability_thread_tests editor_tests morthwick_host_test
tsanOptions="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/reliability/tsan.supp"
for program in reliability/reliability_thread_tests editor/editor_tests; do
    TSAN_OPTIONS="$tsanOptions" "$root/build/tsan/tests/$program"
done
TSAN_OPTIONS="$tsanOptions" \
    "$root/build/tsan/tests/processor/morthwick_host_test_artefacts/RelWithDebInfo/morthwick_host_test" \
    --gtest_filter='HostThreads*:HostKinds/LockingHost*:HostKinds/HostTeardown*:WindowRunLoops/HostWindowRunLoop*:Vst3HostRelease*:StateTrailer*:*MisbehavingHost*'

# x86 builds take the SSE2 paths of the transform, the vocoder, the reverb and the artwork's
# noise; a processor without SSE2 runs the plain ones, built and tested here.
leg "Engine, fingerprint and editor artwork tests on the plain code paths"
cmake -S "$root" -B "$root/build/plain" -DCMAKE_BUILD_TYPE=Release -DMORTHWICK_PLAIN_CODE=ON \
    -DMORTHWICK_BUILD_BENCH=OFF -DMORTHWICK_WERROR=ON
cmake --build "$root/build/plain" -j "$jobs" \
    --target engine_tests reliability_fingerprint_tests editor_tests
"$root/build/plain/tests/engine/engine_tests"
"$root/build/plain/tests/reliability/reliability_fingerprint_tests"
"$root/build/plain/tests/editor/editor_tests" \
    --gtest_filter='ProceduralTextures*:Artwork*:EditorArtwork*:EditorPainting*'

# The Release run comes last so that its summary closes the output.
leg "Release build and tests"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DMORTHWICK_WERROR=ON
cmake --build "$root/build/release" -j "$jobs"
ctest --test-dir "$root/build/release" --output-on-failure -j "$jobs"
