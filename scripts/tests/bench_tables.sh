#!/usr/bin/env bash
# The last step of scripts/bench on two made callgrind outputs: it must end with 0 and print
# the counts, the program's phases and the closing table with the figures the inputs hold. The
# program's output is made like a real one where it matters: thousands of functions, so that
# callgrind_annotate writes more than a pipe holds, and main, program_main and the phases'
# functions under the names the script looks for. Then the tables of cost from a made figures
# file. Takes about a second.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The Today screen's start: only its total is read.
printf 'version: 1\ncreator: bench_tables\nevents: Ir\n\nfl=(1) ???\nfn=(1) _start\n1 61234567\n\ntotals: 61234567\n' \
  >"$work/today.out"

# The program's start: before main, 4,000 initialisers of 1,000 instructions each; main calls
# program_main, which calls one function of each phase and one of no phase.
fillers=4000
{
  printf 'version: 1\ncreator: bench_tables\npid: 1\ncmd: Halvane.exe\npart: 1\n\npositions: line\nevents: Ir\n\n'
  printf 'ob=(1) /device/Halvane.exe\nfl=(1) ???\nfn=(1) _start\n1 1000\n'
  for ((i = 0; i < fillers; ++i)); do printf 'cfn=(%d) initialiser_%d()\ncalls=1 1\n1 1000\n' $((100 + i)) "$i"; done
  printf 'cfn=(2) main\ncalls=1 1\n1 44000010\n\n'
  printf 'fn=(2)\n1 10\ncfl=(2) program.cpp\ncfn=(3) program_main(HINSTANCE__*, char16_t const*)\ncalls=1 1\n1 44000000\n\n'
  printf 'fl=(2)\nfn=(3)\n1 100000\n'
  callees=(
    "Properties::load_skin(std::u16string const&) 12000000"
    "Properties::load_language(std::u16string const&) 2000000"
    "IconCatalogue::IconCatalogue() 3000000"
    "LauncherModel::LauncherModel() 1000000"
    "FormMain::FormMain(LauncherModel&) 5000000"
    "Form::do_modal() 20000000"
    "Application::Application(HINSTANCE__*) 500000"
    "LaunchFile::read() 400000"
  )
  for ((i = 0; i < ${#callees[@]}; ++i)); do
    printf 'cfn=(%d) %s\ncalls=1 1\n1 %s\n' $((10 + i)) "${callees[i]% *}" "${callees[i]##* }"
  done
  for ((i = 0; i < ${#callees[@]}; ++i)); do printf '\nfn=(%d)\n1 %s\n' $((10 + i)) "${callees[i]##* }"; done
  printf '\nfl=(1)\n'
  for ((i = 0; i < fillers; ++i)); do printf 'fn=(%d)\n1 1000\n' $((100 + i)); done
  printf '\ntotals: 48001010\n'
} >"$work/program.out"

code=0
bash "$here/../bench" --table-step "$work/today.out" "$work/program.out" >"$work/said" 2>&1 || code=$?
phase() { printf '  %-48s %7.1f M\n' "$1" "$2"; }
expected=(
  "today first frame: 61.2 M instructions (limit 50 M), OVER THE LIMIT"
  "program first paint: 48.0 M instructions (limit 50 M)"
  "$(phase "dynamic linking and initialisers" 4.0)"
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
# The tables of cost by list length and by screen and skin, from a made figures file: each figure
# beside its limit, and "pass" or "OVER" by that limit (the limits that depend on the figure with
# 10 items, per item and within 10 %, included).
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
screen PocketPC_480x640 Aurora program_start 53500000
screen PocketPC_480x640 today today_start 49000000
FIGURES
code=0
bash "$here/../bench" --tables-step "$work/figures" >"$work/tables" 2>&1 || code=$?
row() { printf '  %-26s %-44s %12s   %-40s %s\n' "$@"; }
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
  "$(row "PocketPC_480x640 Aurora" "Halvane.exe start to first paint" "53.5 M" "50 M" OVER)"
  "$(row "PocketPC_480x640 today" "Today screen to first frame" "49.0 M" "50 M" pass)"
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
if [[ $failed -ne 0 ]]; then
  echo "---- what scripts/bench --tables-step printed:"
  cat "$work/tables"
  exit 1
fi
echo "scripts/bench's table step: the counts, the phases and the closing table as expected"
echo "scripts/bench's tables step: each figure beside its limit, pass or over as expected"
