#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a C++ source of the project is not laid out as .clang-format
# says: clang-format --dry-run --Werror over every tracked .cpp and .h.
# Usage: tools/check-format.sh (from anywhere in the checkout)
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
[ ${#sources[@]} -gt 0 ] || { echo "no C++ sources found" >&2; exit 2; }
clang-format --dry-run --Werror "${sources[@]}"
echo "${#sources[@]} C++ sources formatted as .clang-format says"
