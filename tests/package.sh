#!/usr/bin/env bash
# package.sh - build the .deb, install it, play a minute from the installed
# copy, and remove it again.
#   tests/package.sh [BUILD_DIR]   (default build/release; needs root for dpkg)
# The installed game must find its assets under its own prefix (not the source
# tree) and keep its settings in the user's XDG data folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}

if [ "$(id -u)" -ne 0 ]; then
  echo "package.sh: needs root for dpkg -i (try sudo)" >&2
  exit 2
fi
if dpkg-query -W -f='${Status}' zo-game 2>/dev/null | grep -q "install ok installed"; then
  echo "package.sh: zo-game is installed already; remove it first (dpkg -r zo-game)" >&2
  exit 2
fi

cmake --build "$build" -j"$(nproc)" --target zo-game
rm -f "$build"/zo-game_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/zo-game_*.deb)
echo "package.sh: built $deb ($(du -h "$deb" | cut -f1))"

tmp=$(mktemp -d)
cleanup() {
  dpkg -r zo-game >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# What the package holds.
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/zo-game ./usr/share/applications/zo-game.desktop \
         ./usr/share/icons/hicolor/scalable/apps/zo-game.svg \
         ./usr/share/zo-game/assets/scenes/Main.json ./usr/share/zo-game/assets/scenes/Gate.json \
         ./usr/share/zo-game/zo-game-labels.sdf ./usr/share/zo-game/zo-game-ui.atlas \
         ./usr/share/zo-game/zo-game-scene-plans.bin; do
  grep -q " $f\$" <<<"$contents" || { echo "package.sh: the package lacks $f" >&2; exit 1; }
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate packaging/zo-game.desktop
fi

# Install it; dependencies the machine lacks are an error (no network needed here).
dpkg -i "$deb" >/dev/null
[ -x /usr/bin/zo-game ] || { echo "package.sh: /usr/bin/zo-game missing after install" >&2; exit 1; }

# Run from the installed copy, away from the source tree, with a fresh home:
# assets from /usr/share/zo-game, settings in $XDG_DATA_HOME/zo-game.
mkdir -p "$tmp/home" "$tmp/xdg" "$tmp/run"
out=$(cd "$tmp/run" && env -i PATH=/usr/bin:/bin HOME="$tmp/home" XDG_DATA_HOME="$tmp/xdg" \
        /usr/bin/zo-game --headless --autopilot --offline --frames 3600)
echo "$out" | sed 's/^/  /'
grep -q "frames  *3600" <<<"$out" || { echo "package.sh: the installed game did not play 3600 frames" >&2; exit 1; }
grep -q "error log lines  *0" <<<"$out" || { echo "package.sh: the installed game logged errors" >&2; exit 1; }
[ -f "$tmp/xdg/zo-game/settings.db" ] || { echo "package.sh: no settings in the XDG data folder" >&2; exit 1; }
[ -z "$(ls -A "$tmp/run")" ] || { echo "package.sh: the game wrote into its working folder" >&2; exit 1; }

# Without XDG_DATA_HOME the data goes to ~/.local/share.
(cd "$tmp/run" && env -i PATH=/usr/bin:/bin HOME="$tmp/home" /usr/bin/zo-game --headless --frames 1 >/dev/null)
[ -f "$tmp/home/.local/share/zo-game/settings.db" ] || { echo "package.sh: no settings under ~/.local/share" >&2; exit 1; }

dpkg -r zo-game >/dev/null
[ ! -e /usr/bin/zo-game ] || { echo "package.sh: /usr/bin/zo-game left after removal" >&2; exit 1; }
echo "package.sh: installed, played 3600 frames from /usr/bin/zo-game, removed"
