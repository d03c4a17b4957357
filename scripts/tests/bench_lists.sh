#!/usr/bin/env bash
# The lists scripts/bench measures, as the costs program writes them into a device folder: the
# users' list in its proportions, the device's own shortcuts first, every shortcut and document
# a file of its own that exists, each shortcut in the device's format ("LENGTH#COMMAND") starting
# a program; the shortcuts and documents alone, two to one; the plain list as before. A few hundred items, so that the made names go round
# their kinds many times. Takes well under a second.
#
#   bench_lists.sh COSTS_PROGRAM
set -euo pipefail
costs=${1:?usage: bench_lists.sh COSTS_PROGRAM}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "$1"
  failed=1
}

device=$work/device
programs="$device/Windows/Start Menu/Programs"
mkdir -p "$programs/Games"
printf '22#"\\Windows\\pword.exe"' >"$programs/Games/Solitaire.lnk"
printf '22#"\\Windows\\pimg.exe" x' >"$programs/Notes.lnk"
"$costs" list "$device" 250 || fail "costs list ended with $?"
ini="$device/Program Files/Halvane/launch.ini"
items() { grep -o "<Item type=\"$1\" [a-z]*=\"[^\"]*\"" "$ini" | sed 's/.*="\(.*\)"$/\1/' || true; }
for expected in "app_pgm 149" "app_doc 75" "apl_set 13" "apl_ind 13"; do
  count=$(items "${expected% *}" | wc -l)
  [[ $count -eq ${expected#* } ]] || fail "expected ${expected#* } items of type ${expected% *}, found $count"
done
[[ $(grep -o '<Item ' "$ini" | wc -l) -eq 250 ]] || fail "the list does not hold 250 items"
[[ $(items app_pgm | head -n 2 | tr '\n' '|') == '%programs%\Games\Solitaire.lnk|%programs%\Notes.lnk|' ]] ||
  fail "the list does not start with the device's own shortcuts"
[[ $(cat "$programs/Notes.lnk") == '22#"\Windows\pimg.exe" x' ]] || fail "the device's own Notes.lnk was written over"
for type in app_pgm app_doc; do
  [[ -z $(items $type | sort | uniq -d) ]] || fail "items of type $type share a file: $(items $type | sort | uniq -d | head -n 3)"
done
while IFS= read -r key; do
  path=${key/\%programs\%/Windows\\Start Menu\\Programs}
  path=${path/\%my_documents\%/My Documents}
  file="$device/${path//\\//}"
  if [[ ! -f $file ]]; then
    fail "no file for the item $key"
  elif [[ $key == %programs%* && $key != *Solitaire.lnk && $key != *\\Notes.lnk ]]; then
    IFS= read -r text <"$file" || true
    command=${text#*#}
    [[ ${text%%#*} == "${#command}" && $command =~ ^\"\\[^\"]*\.exe\" ]] || fail "$key is not a shortcut to a program: $text"
  fi
done < <(items app_pgm; items app_doc)

"$costs" list "$work/plain" 6 plain || fail "costs list ... plain ended with $?"
kinds=$(grep -o '<Item type="[a-z_]*"' "$work/plain/Program Files/Halvane/launch.ini" | cut -d'"' -f2 | tr '\n' ' ')
[[ $kinds == "apl_ind apl_ind app_doc app_pgm app_doc app_pgm " ]] || fail "the plain list is not as before: $kinds"

"$costs" list "$work/sd" 30 sd || fail "costs list ... sd ended with $?"
sd_ini="$work/sd/Program Files/Halvane/launch.ini"
for expected in "app_pgm 20" "app_doc 10" "apl_set 0" "apl_ind 0"; do
  count=$(grep -c "<Item type=\"${expected% *}\"" <(grep -o '<Item [^>]*>' "$sd_ini") || true)
  [[ $count -eq ${expected#* } ]] || fail "sd: expected ${expected#* } items of type ${expected% *}, found $count"
done

[[ $failed -eq 0 ]] || exit 1
echo "the users' list, its shortcuts and documents alone, and the plain list as scripts/bench measures them"
