#!/usr/bin/env bash
# Fails when a C++ file does not follow .clang-format.
#
#   tools/check-format.sh ROOT [BASE]
#
# With BASE (a commit), only the files changed since BASE and not yet committed are checked;
# without it, every C++ file git knows. Fix a file with: clang-format-14 -i FILE.
set -euo pipefail
root=${1:?usage: check-format.sh ROOT [BASE]}
base=${2:-}
cd "$root"
# One version: another formats some constructs differently and would fail files that are fine.
formatter=$(command -v clang-format-14 || true)
if [ -z "$formatter" ]; then
  echo "check-format: clang-format-14 is missing; scripts/setup installs it" >&2
  exit 1
fi
patterns=('*.h' '*.hpp' '*.c' '*.cpp' '*.inc')
if [ -n "$base" ]; then
  mapfile -t files < <( { git diff --name-only --diff-filter=d "$base" -- "${patterns[@]}"
                          git ls-files --others --exclude-standard -- "${patterns[@]}"; } | sort -u)
else
  mapfile -t files < <(git ls-files -- "${patterns[@]}")
fi
# Generated tables and the fuzzers' saved inputs are not written by hand.
kept=()
for f in "${files[@]}"; do
  case "$f" in
    fuzz/corpus/*|*/tests/data/*) ;;
    *) [ -f "$f" ] && kept+=("$f") ;;
  esac
done
[ ${#kept[@]} -gt 0 ] || { echo "check-format: no C++ files to check"; exit 0; }
# One run over all files; each place that differs is reported as FILE:LINE:COL: error: ...
report=$(printf '%s\0' "${kept[@]}" | xargs -0 "$formatter" --dry-run --Werror 2>&1 || true)
mapfile -t bad < <(printf '%s\n' "$report" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error:.*/\1/p' | sort -u)
if [ ${#bad[@]} -gt 0 ]; then
  for f in "${bad[@]}"; do echo "check-format: $f does not follow .clang-format (clang-format-14 -i $f)"; done
  echo "check-format: ${#bad[@]} of ${#kept[@]} file(s) to format"
  exit 1
fi
echo "check-format: ${#kept[@]} file(s) follow .clang-format"
