#!/usr/bin/env bash
# Fails when clang-tidy (with .clang-tidy: the naming rules) warns about the project's own C++ files.
#
#   tools/check-tidy.sh ROOT BUILD [JOBS]
#
# BUILD is a configured and built tree with compile_commands.json (the test runs after the build,
# so generated sources exist). platform/ imitates the device's API and keeps its spelling, so only
# the folders below are checked. Exits 77 (skipped) when clang-tidy-14 is missing.
set -euo pipefail
root=$(cd "${1:?usage: check-tidy.sh ROOT BUILD [JOBS]}" && pwd)
build=$(cd "${2:?usage: check-tidy.sh ROOT BUILD [JOBS]}" && pwd)
# JOBS (by default every processor) is never more than the machine has.
jobs=${3:-$(nproc)}
[[ $jobs =~ ^[1-9][0-9]*$ ]] && [ "$jobs" -le "$(nproc)" ] || jobs=$(nproc)
# One version: the naming check's options and its reading of C++20 differ between versions.
tidy=$(command -v clang-tidy-14 || true)
if [ -z "$tidy" ]; then
  echo "check-tidy: clang-tidy-14 is missing, naming not checked; scripts/setup installs it" >&2
  exit 77
fi
[ -f "$build/compile_commands.json" ] || { echo "check-tidy: no $build/compile_commands.json" >&2; exit 1; }
dirs='framework|launcher|today|setup|tools|bench|fuzz'
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The files of the checked folders, with the options clang does not know or turns into errors
# (-Werror would make its own diagnostics fail the run; the naming check is what is asked here).
python3 - "$root" "$build/compile_commands.json" "$work" "$dirs" <<'PY'
import json, re, sys
root, db, work, dirs = sys.argv[1:5]
keep = re.compile(re.escape(root) + '/(' + dirs + ')/')
out = []
for e in json.load(open(db)):
    f = e['file']
    if not keep.match(f):
        continue
    if 'command' in e:
        e['command'] = re.sub(r' -(Werror|Wno-restrict)(?= |$)', '', e['command']) + ' -w'
    else:
        e['arguments'] = [a for a in e['arguments'] if a not in ('-Werror', '-Wno-restrict')] + ['-w']
    out.append(e)
json.dump(out, open(work + '/compile_commands.json', 'w'))
with open(work + '/files', 'w') as files:
    for e in out:
        files.write(e['file'] + '\0')
PY
count=$(tr -cd '\0' <"$work/files" | wc -c)
[ "$count" -gt 0 ] || { echo "check-tidy: no C++ files of $dirs in $build/compile_commands.json" >&2; exit 1; }
# Headers of the checked folders only: not platform/'s, nor the copies the build makes.
filter="^$root/($dirs)/"
xargs -0 -n 4 -P "$jobs" "$tidy" -p "$work" --quiet --header-filter="$filter" <"$work/files" \
  >"$work/report" 2>"$work/errors" || true
# Each warning once, though a header's shows in every file that includes it.
mapfile -t found < <(grep -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error):' "$work/report" | sort -u)
if [ ${#found[@]} -gt 0 ]; then
  printf '%s\n' "${found[@]}"
  echo "check-tidy: ${#found[@]} finding(s) in $count file(s)"
  exit 1
fi
if grep -q 'error' "$work/errors"; then
  cat "$work/errors"
  echo "check-tidy: clang-tidy failed"
  exit 1
fi
echo "check-tidy: $count file(s) follow .clang-tidy"
