#!/usr/bin/env bash
# The include check on a small tree of three layers that breaks both rules, then on the same
# tree mended: it must name each fault, and pass the mended tree.
set -uo pipefail
check=$(dirname "$0")/include_layers.sh
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cat >"$tree/README.md" <<'MD'
## Layout
| layer | folders | what |
|---|---|---|
| top | `app/` | the program |
| Middle | `ui/`, `net/` | two of a layer |
| bottom | `base/` | the base |
## Build
MD
mkdir -p "$tree"/{app,ui,net,base}
echo '#include "ui/view.h"' >"$tree/app/main.cpp"
echo '#include "net/link.h"' >"$tree/ui/view.h"
echo '#include "ui/view.h"' >"$tree/net/link.cpp"
echo '#include "app/config.h"' >"$tree/base/core.cpp"
out=$(bash "$check" "$tree") && { echo "faults not seen:"; echo "$out"; exit 1; }
grep -q 'base/core.cpp: base/ includes app/, a layer above it' <<<"$out" || { echo "$out"; exit 1; }
grep -q 'net/ and ui/ include each other' <<<"$out" || { echo "$out"; exit 1; }
[ "$(wc -l <<<"$out")" -eq 2 ] || { echo "more than the two faults:"; echo "$out"; exit 1; }
echo '#include "base/core.h"' >"$tree/base/core.cpp"
echo '#include "base/core.h"' >"$tree/net/link.cpp"
bash "$check" "$tree" || exit 1
