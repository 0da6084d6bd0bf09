#!/usr/bin/env bash
# Re-creates the spoken test phrase (mono, 48 kHz, 16-bit) used by the sound-fingerprint
# tests. The file is committed; this is only needed to make it anew.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
espeak-ng -v en -s 150 -w "$tmp/phrase.wav" "The night is dark and full of voices."
sox "$tmp/phrase.wav" -r 48000 -b 16 -c 1 "$root/tests/fixtures/spoken-phrase-48k.wav" norm -3
