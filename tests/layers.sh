#!/usr/bin/env bash
# layers.sh [SRC_DIR] - the include rules between the source folders:
#   behaviour folders: platform/, each other, the standard library and glm;
#   platform/: itself, the standard library and glm;
#   desktop/: never app/ (a window knows nothing of the loop that drives it),
#   neither by include nor, in CMakeLists.txt, by linking zo_app.
# Prints every include that breaks a rule (FILE:LINE: what) and fails.
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/.." && pwd)/src}
behaviours="core hazards player progress ads ui gate_variant"

bad=0
complain() {
  echo "layers: $1" >&2
  bad=1
}

# A standard header has a bare lower-case name: <vector>, <cstdint>.
standard() { [[ $1 =~ ^[a-z_]+$ ]]; }

check_own() {  # check_own FOLDER ALLOWED_QUOTED_PREFIXES...
  local folder=$1
  shift
  local f line n inc ok p
  for f in "$src/$folder"/*; do
    [ -f "$f" ] || continue
    n=0
    while IFS= read -r line; do
      n=$((n + 1))
      [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+)[\"\>] ]] || continue
      inc=${BASH_REMATCH[2]}
      if [ "${BASH_REMATCH[1]}" = "<" ]; then
        standard "$inc" || [[ $inc == glm/* ]] && continue
        complain "${f#"$src"/}:$n: <$inc> is a library beyond the standard library and glm"
        continue
      fi
      ok=0
      for p in "$@"; do [[ $inc == "$p"/* ]] && ok=1; done
      [ $ok = 1 ] || complain "${f#"$src"/}:$n: \"$inc\" is outside what $folder/ may include ($*)"
    done < "$f"
  done
}

platform_and_behaviours="platform"
for b in $behaviours; do platform_and_behaviours="$platform_and_behaviours $b"; done
for b in $behaviours; do
  [ -d "$src/$b" ] || { complain "no folder $b/"; continue; }
  # shellcheck disable=SC2086
  check_own "$b" $platform_and_behaviours
done
check_own platform platform

for f in "$src"/desktop/*; do
  [ -f "$f" ] || continue
  name=${f##*/}
  grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"app/' "$f" | while IFS=: read -r n rest; do
    echo "layers: desktop/$name:$n: ${rest#*#include } - desktop/ never includes app/" >&2
    echo x
  done | grep -q x && bad=1
done

cmake_file=$src/../CMakeLists.txt
if [ -f "$cmake_file" ]; then
  grep -nE '^[[:space:]]*target_link_libraries\((zo_desktop|zo_web_desktop)[[:space:]]' "$cmake_file" |
    grep -E '[[:space:]]zo_app([[:space:]]|\)|$)' | while IFS=: read -r n rest; do
    echo "layers: CMakeLists.txt:$n: ${rest#"${rest%%[![:space:]]*}"} - desktop/ never links zo_app" >&2
    echo x
  done | grep -q x && bad=1
fi

if [ $bad = 0 ]; then
  echo "layers: behaviours, platform/ and desktop/ keep to their includes; desktop/ links nothing of app/"
fi
exit $bad
