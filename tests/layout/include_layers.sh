#!/usr/bin/env bash
# Checks the include graph of the tree at ROOT against the layers of its README's Layout table
# (the first layer row is the top): a folder includes only folders of its own layer or below, and
# no two folders include each other. Prints every fault and exits 1 when there is one.
#   include_layers.sh ROOT
set -euo pipefail
root=$1
declare -A rank
n=0
while IFS= read -r row; do
  n=$((n + 1))
  folders=$(cut -d'|' -f3 <<<"$row" | grep -o '`[a-z_]*/`' | tr -d '`/' || true)
  for f in $folders; do rank[$f]=$n; done
done < <(sed -n '/^## Layout/,/^## /p' "$root/README.md" | grep '^| [^-]' | grep -v '^| layer |')
[ ${#rank[@]} -gt 0 ] || { echo "no layers found in $root/README.md"; exit 1; }

declare -A edge
faults=0
for from in "${!rank[@]}"; do
  [ -d "$root/$from" ] || continue
  while IFS=: read -r file to; do
    [ -n "${rank[$to]:-}" ] && [ "$to" != "$from" ] || continue
    edge[$from,$to]=1
    if [ "${rank[$to]}" -lt "${rank[$from]}" ]; then
      echo "$file: $from/ includes $to/, a layer above it"
      faults=$((faults + 1))
    fi
  done < <(grep -rHo --include='*.cpp' --include='*.h' --include='*.c' \
    '^#include "[a-z_]*/' "$root/$from" | sed 's|:#include "|:|; s|/$||')
done
for key in "${!edge[@]}"; do
  from=${key%,*} to=${key#*,}
  if [[ "$from" < "$to" ]] && [ -n "${edge[$to,$from]:-}" ]; then
    echo "$from/ and $to/ include each other"
    faults=$((faults + 1))
  fi
done
[ "$faults" -eq 0 ] && echo "include graph follows the ${n} layers"
[ "$faults" -eq 0 ]
