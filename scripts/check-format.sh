#!/usr/bin/env bash
# Checks that every C++ source and header of the project (engine, processor, editor, tests,
# benchmarks) is formatted as .clang-format says, with clang-format 14: other versions format
# some constructs differently. Prints each place that differs and exits non-zero when there is
# one.
#
#   scripts/check-format.sh          check
#   scripts/check-format.sh --fix    reformat the files in place instead
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
formatter="$(command -v clang-format-14 || true)"
if [[ -z "$formatter" ]]; then
    echo "clang-format-14 is not installed (scripts/install-deps.sh installs it)" >&2
    exit 1
fi

cd "$root"
mapfile -d '' files < <(find engine processor editor tests bench -type f \
    \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)

if [[ "${1:-}" == "--fix" ]]; then
    "$formatter" -i "${files[@]}"
else
    "$formatter" --dry-run --Werror "${files[@]}"
    echo "formatting: ${#files[@]} files as .clang-format says"
fi
