#!/usr/bin/env bash
# compare-native.sh NATIVE_GAME WEB_GAME_JS - the same seed and input give the
# same event log and summary from the native game and the WebAssembly one
# (run headless under node).
#   web/compare-native.sh build/release/zo-game build/web/zo-game.js
set -euo pipefail
native=$1 web=$2
here=$(cd "$(dirname "$0")/.." && pwd)
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The network is taken as absent in both, so the host's interfaces don't count.
common=(--headless --assets "$here/assets" --offline --frames "${ZO_COMPARE_FRAMES:-7200}" --log)
# A replay on uneven steps, as a window's wall clock gives them (jitter and
# an odd long frame): kinematic bodies then turn by amounts fixed steps never
# give Bullet.
version=$(sed -n 's/^project(zo_game VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
{
  printf 'replay 1\ngame %s\nscene Main\nseed 7\noffline\nautopilot careless\nads self\n' "$version"
  awk 'BEGIN { for (f = 0; f < 3000; f++) printf "%d dt %.9g\n", f, f % 97 == 5 ? 0.034 : 0.0125 + ((f * 7919 + 13) % 997) * 0.00001; print "3000 end" }'
} >"$work/steps.replay"
# Autopilot runs over several seeds: tumbling boxes and the pilot's choices
# magnify any last-bit difference between the two builds' arithmetic.
runs=("autopilot:--seed 4242 --autopilot" "autopilot-1:--seed 1 --autopilot" "autopilot-1234:--seed 1234 --autopilot"
  "careless:--seed 7 --autopilot --autopilot-careless"
  "scripted:--seed 99 --platform android --input $here/web/compare-input.txt"
  "uneven-steps:--input $work/steps.replay")
status=0
for run in "${runs[@]}"; do
  name=${run%%:*}
  read -r -a extra <<<"${run#*:}"
  "$native" "${common[@]}" "${extra[@]}" --data-dir "$work/native-$name" --summary "$work/native-$name.json" \
    | grep -v 'wall time' >"$work/native-$name.txt"
  node "$web" "${common[@]}" "${extra[@]}" --data-dir "$work/web-$name" --summary "$work/web-$name.json" \
    | grep -v 'wall time' >"$work/web-$name.txt"
  if cmp -s "$work/native-$name.txt" "$work/web-$name.txt" && cmp -s "$work/native-$name.json" "$work/web-$name.json"; then
    echo "compare-native: $name: native and web agree on $(wc -l <"$work/web-$name.txt") lines of log and summary"
  else
    echo "compare-native: $name: native and web runs differ" >&2
    diff "$work/native-$name.txt" "$work/web-$name.txt" | head -20 >&2 || true
    status=1
  fi
done
exit $status
