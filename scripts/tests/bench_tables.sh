#!/usr/bin/env bash
# scripts/bench's table steps with the costs program given (bench/costs), on small made inputs.
# First the starts' counts from two made callgrind outputs: it must end with 0 and print the
# counts, the program's phases and the closing table with the figures the inputs hold. The
# program's output is written as callgrind writes one, with what a reader can get wrong: names
# given once and referred to by number after (a function first named as a callee), positions
# relative to the line before, the inclusive cost of each call on the line after it (not the
# caller's own), a function in two blocks, a callee called from two places. Then the tables of
# cost from a made figures file, and inputs both steps must refuse. Takes about a second.
#
#   bench_tables.sh COSTS_PROGRAM
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export HALVANE_BENCH_COSTS=${1:?usage: bench_tables.sh COSTS_PROGRAM}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The Today screen's start: only its total is read.
printf 'version: 1\ncreator: bench_tables\nevents: Ir\n\nfl=(1) ???\nfn=(1) _start\n1 61234567\n\ntotals: 61234567\n' \
  >"$work/today.out"

# The program's start: before main, 1,000 initialisers of 1,000 instructions each and _start's
# own 1,000; main (10 of its own) calls program_main, which has 100,000 of its own and calls one
# function of each phase (two for the skin and for the single instance) and LaunchFile::read
# twice, which is in no phase.
fillers=1000
{
  printf '# callgrind format\nversion: 1\ncreator: bench_tables\npid: 1\ncmd: Halvane.exe\npart: 1\n\n'
  printf 'desc: I1 cache:\npositions: line\nevents: Ir\nsummary: %d\n\n' $((fillers * 1000 + 44001010))
  printf 'ob=(1) /device/Halvane.exe\nfl=(1) ???\nfn=(1) _start\n1 1000\n'
  for ((i = 0; i < fillers; ++i)); do printf 'cfn=(%d) initialiser_%d()\ncalls=1 +1\n+1 1000\n' $((100 + i)) "$i"; done
  printf 'cfn=(2) main\ncalls=1 1\n* 44000010\n\n'
  printf 'fn=(2)\n1 10\ncfl=(2) program.cpp\ncfn=(3) program_main(HINSTANCE__*, char16_t const*)\ncalls=1 1\n1 44000000\n\n'
  printf 'fl=(2)\nfn=(3)\n10 60000\n'
  callees=(
    "Properties::load_skin(std::u16string const&) 11000000"
    "program_skin_fault[abi:cxx11](Properties&) 1000000"
    "Properties::load_language(std::u16string const&) 2000000"
    "IconCatalogue::IconCatalogue() 3000000"
    "LauncherModel::LauncherModel() 600000"
    "LauncherSettings::LauncherSettings() 400000"
    "FormMain::FormMain(LauncherModel&) 5000000"
    "Form::do_modal() 20000000"
    "Application::Application(HINSTANCE__*) 300000"
    "Application::release_instance_mutex() 200000"
    "LaunchFile::read() 200000"
  )
  for ((i = 0; i < ${#callees[@]}; ++i)); do
    printf 'cfi=(3) inline.h\ncfn=(%d) %s\ncalls=1 +%d\n+2 %s\n' $((10 + i)) "${callees[i]% *}" "$i" "${callees[i]##* }"
  done
  # program_main again, in a second file: 40,000 more of its own and LaunchFile::read once more.
  printf 'fl=(3) launch.cpp\nfn=(3)\n5 40000\ncob=(1)\ncfn=(20)\ncalls=1 7\n-1 200000\n'
  for ((i = 0; i < ${#callees[@]}; ++i)); do
    printf '\nfl=(2)\nfn=(%d)\n1 %s\n' $((10 + i)) "${callees[i]##* }"
  done
  printf '\nfl=(1)\n'
  for ((i = 0; i < fillers; ++i)); do printf 'fn=(%d)\n1 1000\n' $((100 + i)); done
  printf '\ntotals: %d\n' $((fillers * 1000 + 44001010 + 200000))
} >"$work/program.out"

code=0
bash "$here/../bench" --table-step "$work/today.out" "$work/program.out" >"$work/said" 2>&1 || code=$?
phase() { printf '  %-48s %7.1f M\n' "$1" "$2"; }
expected=(
  "today first frame: 61.2 M instructions (limit 50 M), OVER THE LIMIT"
  "program first paint: 45.2 M instructions (limit 50 M)"
  "$(phase "dynamic linking and initialisers" 1.2)"
  "$(phase "skin load and check" 12.0)"
  "$(phase "language" 2.0)"
  "$(phase "icon catalogue" 3.0)"
  "$(phase "model and settings" 1.0)"
  "$(phase "main form built" 5.0)"
  "$(phase "first paint (message loop to the first frame)" 20.0)"
  "$(phase "single instance" 0.5)"
  "$(phase "rest of program_main" 0.5)"
)
failed=0
if [[ $code -ne 0 ]]; then
  echo "scripts/bench --table-step ended with $code"
  failed=1
fi
for line in "${expected[@]}"; do
  # Each once as the step prints it and once more in the closing table.
  count=$(grep -cxF -- "$line" "$work/said" || true)
  if [[ $count -ne 2 ]]; then
    echo "expected twice, found $count times: '$line'"
    failed=1
  fi
done
if ! grep -q '^==== Ratios of this run: ' "$work/said"; then
  echo "the closing table's heading is missing"
  failed=1
fi
if [[ $failed -ne 0 ]]; then
  echo "---- what scripts/bench --table-step printed:"
  cat "$work/said"
  exit 1
fi
# The tables of cost by list length (the users' lists and the plain one), by screen and skin and
# with a background picture, from a made figures file: each figure beside its limit, and "pass"
# or "OVER" by that limit (the limits that depend on the figure with 10 items, per item and
# within 10 %, included).
cat >"$work/figures" <<'FIGURES'
base 0 today_rss 6000
length 10 program_start 48000000
length 10 today_start 61000000
length 10 idle 600000
length 10 today_rss 10000
length 100 program_start 50000000
length 100 idle 700000
length 1000 program_start 60000000
length 4096 key 2500000
length 4096 leave 19000000
length 4096 idle 650000
length 4096 today_rss 14200
sd 10 today_start 15000000
sd 100 today_start 17100000
plain 10 program_start 30000000
plain 100 program_start 31700000
screen PocketPC_480x640_192dpi Aurora program_start 53500000
screen SmartPhone_240x320_131dpi today today_start 49000000
background JPEG today_start 64900000
background BMP today_start 60000000
FIGURES
code=0
bash "$here/../bench" --tables-step "$work/figures" >"$work/tables" 2>&1 || code=$?
row() { printf '  %-34s %-44s %12s   %-40s %s\n' "$@"; }
expected=(
  "$(row "10 items" "Halvane.exe start to first paint" "48.0 M" "50 M" pass)"
  "$(row "10 items" "Today screen to first frame" "61.0 M" "50 M" OVER)"
  "$(row "10 items" "Today screen idle, per 10 s" "0.60 M" "the reference for the others" pass)"
  "$(row "10 items" "Today screen peak RSS (3.9 MiB added)" "9.8 MiB" "4 MiB added" pass)"
  "$(row "100 items" "Halvane.exe start to first paint" "50.0 M" "49.8 M (20 K per item over 10)" OVER)"
  "$(row "100 items" "Today screen idle, per 10 s" "0.70 M" "0.66 M (10 items + 10 %)" OVER)"
  "$(row "1000 items" "Halvane.exe start to first paint" "60.0 M" "60 M (and 20 K per item over 10)" pass)"
  "$(row "4096 items" "key press on the Today item" "2.50 M" "2 M" OVER)"
  "$(row "4096 items" "leaving Halvane.exe (saves launch.ini)" "19.0 M" "20 M" pass)"
  "$(row "4096 items" "Today screen idle, per 10 s" "0.65 M" "0.66 M (10 items + 10 %)" pass)"
  "$(row "4096 items" "Today screen peak RSS" "13.9 MiB" "13.8 MiB (1 KiB per item over 10)" OVER)"
  "$(row "10 items" "Today screen to first frame" "15.0 M" "50 M" pass)"
  "$(row "100 items" "Today screen to first frame" "17.1 M" "16.8 M (20 K per item over 10)" OVER)"
  "$(row "10 items" "Halvane.exe start to first paint" "30.0 M" "50 M" pass)"
  "$(row "100 items" "Halvane.exe start to first paint" "31.7 M" "31.8 M (20 K per item over 10)" pass)"
  "$(row "PocketPC_480x640_192dpi Aurora" "Halvane.exe start to first paint" "53.5 M" "50 M" OVER)"
  "$(row "SmartPhone_240x320_131dpi today" "Today screen to first frame" "49.0 M" "50 M" pass)"
  "$(row "JPEG background" "Today screen to first frame" "64.9 M" "60 M" OVER)"
  "$(row "BMP background" "Today screen to first frame" "60.0 M" "60 M" pass)"
)
if [[ $code -ne 0 ]]; then
  echo "scripts/bench --tables-step ended with $code"
  failed=1
fi
for line in "${expected[@]}"; do
  count=$(grep -cxF -- "$line" "$work/tables" || true)
  if [[ $count -ne 1 ]]; then
    echo "expected once, found $count times: '$line'"
    failed=1
  fi
done
if [[ $(grep -c '^  ' "$work/tables") -ne ${#expected[@]} ]]; then
  echo "the tables hold rows for figures the file does not have"
  failed=1
fi
# Each table under its own heading, in this order: the users' lists, their shortcuts and
# documents alone, the plain list, screens, backgrounds.
headings=$(grep '^====' "$work/tables" | cut -d'(' -f1 | tr '\n' '|')
if [[ $headings != "==== Cost by list length |==== Cost by list length, shortcuts and documents |==== Cost by list length, plain list |==== Cost by screen and skin |==== Today screen with a screen-sized background picture |" ]]; then
  echo "the tables' headings are not as expected: $headings"
  failed=1
fi
if [[ $failed -ne 0 ]]; then
  echo "---- what scripts/bench --tables-step printed:"
  cat "$work/tables"
  exit 1
fi

# Inputs the steps refuse, saying why, rather than print a table of wrong figures.
printf 'version: 1\nevents: Ir\nfl=(1) ???\nfn=(1) main\n1 10\ncfn=(2)\ncalls=1 1\n1 500\ntotals: 510\n' \
  >"$work/unnamed.out"
printf 'version: 1\nevents: Ir\nfl=(1) ???\nfn=(1) main\n1 10\n' >"$work/untotalled.out"
printf 'length 10 program_start 48000000\nlength ten today_start 1\n' >"$work/wordy"
printf 'length 10 program_start 48 M\n' >"$work/unit"
refused=(
  "--table-step $work/today.out $work/unnamed.out|used before it is defined"
  "--table-step $work/today.out $work/untotalled.out|no totals line"
  "--tables-step $work/wordy|2: not a figure"
  "--tables-step $work/unit|1: not a figure"
)
for case in "${refused[@]}"; do
  code=0
  # shellcheck disable=SC2086 # the arguments are words
  bash "$here/../bench" ${case%|*} >"$work/said" 2>&1 || code=$?
  if [[ $code -eq 0 ]] || ! grep -qF -- "${case#*|}" "$work/said"; then
    echo "scripts/bench ${case%|*} ended with $code and did not say '${case#*|}':"
    cat "$work/said"
    failed=1
  fi
done
[[ $failed -eq 0 ]] || exit 1
echo "scripts/bench's table step: the counts, the phases and the closing table as expected"
echo "scripts/bench's tables step: each figure beside its limit, pass or over as expected"
echo "both steps refuse broken inputs"
