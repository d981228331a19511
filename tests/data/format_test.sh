#!/usr/bin/env bash
# The code's layout is the one .clang-format gives: every C++ file of the source tree,
# checked with the clang-format the project's layout is written for (Debian's clang-format).
# Skipped (status 77) where it is not installed.
# usage: format_test.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 1
format=$(command -v clang-format-14 || command -v clang-format) || { echo "clang-format is not installed"; exit 77; }
case $("$format" --version) in
  *"version 14."*) ;;
  *) echo "the layout is written for clang-format 14, not $("$format" --version)"; exit 77 ;;
esac
mapfile -d '' files < <(find app bench fuzzing shell store tabs tests tools \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
[ "${#files[@]}" -gt 100 ] || { echo "FAIL: only ${#files[@]} C++ files found under $1"; exit 1; }
"$format" --dry-run --Werror "${files[@]}" || { echo "FAIL: run clang-format -i on the files named above"; exit 1; }
