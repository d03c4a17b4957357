#!/usr/bin/env bash
# Fails when a file of ours includes a header of a layer or group above its own, as layers.txt
# orders them. Usage: tools/check-layers.sh [SOURCE_ROOT]
set -euo pipefail

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
order="$root/layers.txt"
[ -f "$order" ] || { echo "check-layers: no $order" >&2; exit 2; }

declare -A folder uses groups
layers=()
while read -r kind name rest; do
  case "$kind" in
    '' | \#*) ;;
    layer)
      read -r dir allowed <<<"$rest"
      [ -d "$root/$dir" ] || { echo "layers.txt: layer $name: no folder $dir" >&2; exit 2; }
      folder[$name]=$dir
      uses[$name]=" $name $allowed "
      layers+=("$name")
      ;;
    groups) groups[$name]=" $rest " ;;
    *) echo "layers.txt: unknown line: $kind $name $rest" >&2; exit 2 ;;
  esac
done <"$order"

# rank[LAYER/GROUP]: the group's position in its library's list, 1 the lowest.
declare -A rank
for name in "${!groups[@]}"; do
  [ -n "${folder[$name]:-}" ] || { echo "layers.txt: groups of unknown layer $name" >&2; exit 2; }
  n=0
  for g in ${groups[$name]}; do
    n=$((n + 1))
    rank[$name/$g]=$n
    [ -d "$root/${folder[$name]}/include/$name/$g" ] || [ -d "$root/${folder[$name]}/src/$g" ] ||
      { echo "layers.txt: group $name/$g has no folder" >&2; exit 2; }
  done
done

# The group of a file of a library with groups, from its path inside the library's folder;
# empty for tests and anything else outside include/ and src/.
file_group() {
  local name=$1 inside=$2
  case "$inside" in
    include/"$name"/*) inside=${inside#include/"$name"/} ;;
    src/*) inside=${inside#src/} ;;
    *) group= ; return ;;
  esac
  if [[ "$inside" == */* ]]; then group=${inside%/*}; else group=.; fi
}

faults=0
files=0
fault() {
  echo "$1"
  faults=$((faults + 1))
}

include_line='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^>"]+[>"]'
for name in "${layers[@]}"; do
  dir=${folder[$name]}
  # The folders of layers that lie inside this one's are theirs: left out here.
  nested=()
  prune=()
  for other in "${layers[@]}"; do
    if [[ "${folder[$other]}" == "$dir"/* ]]; then
      nested+=("$root/${folder[$other]}")
      prune+=(-path "$root/${folder[$other]}" -prune -o)
    fi
  done
  declare -A group_of=()
  while IFS= read -r -d '' path; do
    files=$((files + 1))
    [ -n "${groups[$name]:-}" ] || continue
    inside=${path#"$root/$dir/"}
    file_group "$name" "$inside"
    if [ -n "$group" ] && [ -z "${rank[$name/$group]:-}" ]; then
      fault "$dir/$inside: lies in no group of $name in layers.txt"
      group=
    fi
    group_of[$path]=$group
  done < <(find "$root/$dir" "${prune[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' \) -print0)

  while IFS= read -r hit; do
    path=${hit%%:*}
    for inner in "${nested[@]}"; do
      [[ "$path" == "$inner"/* ]] && continue 2
    done
    rest=${hit#*:}
    line=${rest%%:*}
    text=${rest#*:}
    target=${text#*[<\"]}
    target=${target%%[>\"]*}
    layer=${target%%/*}
    [ "$layer" != "$target" ] && [ -n "${folder[$layer]:-}" ] || continue
    rel=${path#"$root/"}
    if [[ "${uses[$name]}" != *" $layer "* ]]; then
      fault "$rel:$line: includes <$target>: layer $layer is not below $name"
      continue
    fi
    [ -n "${groups[$layer]:-}" ] || continue
    target_group=${target#"$layer"/}
    if [[ "$target_group" == */* ]]; then target_group=${target_group%/*}; else target_group=.; fi
    target_rank=${rank[$layer/$target_group]:-0}
    group=${group_of[$path]:-}
    if [ "$target_rank" = 0 ]; then
      fault "$rel:$line: includes <$target>: not in a group of $layer"
    elif [ "$layer" = "$name" ] && [ -n "$group" ] && [ "$target_rank" -gt "${rank[$name/$group]}" ]; then
      fault "$rel:$line: includes <$target>: group $target_group is above $group in $name"
    fi
  done < <(grep -rnE --include='*.h' --include='*.hpp' --include='*.c' --include='*.cpp' "$include_line" "$root/$dir" | sort -t: -k1,1 -k2,2n)
  unset group_of
done

if [ "$faults" -gt 0 ]; then
  echo "check-layers: $faults include(s) against the order of layers.txt"
  exit 1
fi
echo "check-layers: $files files, every include points down"
