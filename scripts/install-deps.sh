#!/usr/bin/env bash
# Installs, with apt-get, whatever the build and the tests need and the machine lacks.
# Safe to run again: it installs nothing when everything is present.
set -euo pipefail

packages=(
    cmake g++ make pkg-config ccache
    # The formatting check (scripts/check-format.sh) and the editor's include check
    # (scripts/check-editor-rooms.py).
    clang-format-14 python3
    googletest libgtest-dev libbenchmark-dev
    # JUCE and what its modules need on Linux (audio, fonts, X11 windows, OpenGL, images).
    juce-modules-source libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libgl-dev
    libpng-dev libjpeg-dev
    # Applies the project's change to JUCE's VST3 wrapper when CMake configures.
    patch
    # The parser for preset files and host states, which may come from anyone.
    libexpat1-dev
    # A real host for the host test: Ardour's headless session tool, with its Dummy backend.
    ardour
    # A free heavy condensed face for the editor's lettering where the system lacks its own.
    fonts-yanone-kaffeesatz
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
