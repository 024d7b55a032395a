#!/usr/bin/env bash
# The core folders are layered: a folder may include its own files and those of
# the folders below it, never those above, and no core file includes widget
# code (a ui/ folder). Widget folders sit on top and may include any core file.
set -euo pipefail
src="${2:?usage: include_layers.sh BUILD SOURCE}"
cd "$src"
layers=(base settings effects media job preview app)
rank() { local i; for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }; done; echo -1; }
bad=0
for dir in "${layers[@]}"; do
  own=$(rank "$dir")
  for file in "$dir"/*.cpp "$dir"/*.h; do
    [ -e "$file" ] || continue
    while IFS= read -r target; do
      top=${target%%/*}
      if [[ "$target" == */ui/* ]]; then
        echo "$file includes widget code: $target"; bad=1; continue
      fi
      other=$(rank "$top")
      [ "$other" -lt 0 ] && continue
      if [ "$other" -gt "$own" ]; then
        echo "$file ($dir) includes $target from $top, a layer above it"; bad=1
      fi
    done < <(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z]*/[^"]*\)".*|\1|p' "$file")
  done
done
[ "$bad" -eq 0 ] && echo "include layers: ${layers[*]} (each above the ones before it): all core includes point down"
exit "$bad"
