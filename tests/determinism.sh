#!/usr/bin/env bash
# determinism.sh DEBUG_GAME RELEASE_GAME - the same seed and input give the
# same event log and summary from a debug and an optimised build.
set -euo pipefail
debug=$1 release=$2
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for build in debug release; do
  game=${!build}
  "$game" --headless --assets "$here/assets" --data-dir "$work/data-$build" --seed 4242 --frames 7200 \
    --autopilot --log --summary "$work/summary-$build.json" | grep -v 'wall time' > "$work/log-$build.txt"
done
if ! cmp -s "$work/log-debug.txt" "$work/log-release.txt" || ! cmp -s "$work/summary-debug.json" "$work/summary-release.json"; then
  echo "determinism: debug and release runs differ" >&2
  diff "$work/log-debug.txt" "$work/log-release.txt" | head -20 >&2 || true
  exit 1
fi
lines=$(wc -l < "$work/log-release.txt")
echo "determinism: debug and release agree on $lines lines of log and summary"
