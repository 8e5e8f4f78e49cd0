#!/usr/bin/env bash
# Checks that every C++ source of the project is formatted as .clang-format says.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(find src tests bench -name '*.cpp' -o -name '*.h' | sort)
if clang-format --dry-run --Werror "${files[@]}"; then
    echo "${#files[@]} files formatted"
else
    echo "Run: clang-format -i \$(find src tests bench -name '*.cpp' -o -name '*.h')"
    exit 1
fi
