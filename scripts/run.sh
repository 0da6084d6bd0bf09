#!/usr/bin/env bash
# Installs what is missing, builds Release, installs the VST3 bundle into ~/.vst3 and starts
# the standalone application. Without a display it stops after installing the bundle.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"

export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$root"
build="$root/build/release"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc)" --target Morthwick_VST3 Morthwick_Standalone

artefacts="$build/processor/Morthwick_artefacts/Release"
bundle="$artefacts/VST3/Morthwick.vst3"
app="$artefacts/Standalone/Morthwick"

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Morthwick.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "Installed the VST3 plug-in: $HOME/.vst3/Morthwick.vst3"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found (DISPLAY and WAYLAND_DISPLAY are empty): not starting the standalone application."
    echo "Start it on a machine with a display: $app"
    exit 0
fi

echo "Starting $app"
exec "$app"
