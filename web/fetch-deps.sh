#!/usr/bin/env bash
# fetch-deps.sh - the browser build's libraries, from Debian's source packages.
#
# Sources are unpacked into a cache outside the repository (ZO_WEB_DEPS, by
# default ~/.cache/zo-game/web-deps) and never committed. A deb-src entry is
# made from the system's own deb entries when none is there yet.
set -euo pipefail

DEPS=${ZO_WEB_DEPS:-$HOME/.cache/zo-game/web-deps}
PACKAGES=(bullet libsdl2 sqlite3 imgui)
mkdir -p "$DEPS/src"

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

have_src() { apt-get source --print-uris "$1" >/dev/null 2>&1; }

if ! have_src bullet; then
  # Mirror every deb822 "Types: deb" entry as "Types: deb-src".
  out=/etc/apt/sources.list.d/zo-game-deb-src.sources
  tmp=$(mktemp)
  for f in /etc/apt/sources.list.d/*.sources; do
    [ "$f" = "$out" ] && continue
    awk 'BEGIN { RS=""; ORS="\n\n" } /(^|\n)Types:[^\n]*deb([ \n]|$)/ && !/deb-src/ {
           sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >>"$tmp"
  done
  # One-line entries, if the system uses them.
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    grep -E '^deb ' "$f" | sed 's/^deb /deb-src /' >>"$tmp.list" || true
  done
  [ -s "$tmp" ] && $sudo cp "$tmp" "$out"
  [ -s "$tmp.list" ] && $sudo cp "$tmp.list" /etc/apt/sources.list.d/zo-game-deb-src.list
  rm -f "$tmp" "$tmp.list"
  $sudo apt-get update -qq
fi

cd "$DEPS/src"
for p in "${PACKAGES[@]}"; do
  if ls -d "$p"-*/ >/dev/null 2>&1; then continue; fi
  apt-get source --download-only -qq "$p"
  dpkg-source -x "$(ls "$p"_*.dsc | head -1)" >/dev/null
done

# SQLite's single-file build is generated from its tree (needs tclsh).
sq=$(ls -d "$DEPS"/src/sqlite3-*/ | head -1)
if [ ! -f "$sq/bld/sqlite3.c" ]; then
  command -v tclsh >/dev/null || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends tcl
  mkdir -p "$sq/bld"
  (cd "$sq/bld" && ../configure --disable-tcl -q >/dev/null && make -s sqlite3.c >/dev/null)
fi

# Header-only libraries, copied from the system's packages so the
# cross-compiler does not see the rest of /usr/include.
mkdir -p "$DEPS/include"
for d in glm nlohmann CLI stb; do
  [ -d "$DEPS/include/$d" ] || cp -r "/usr/include/$d" "$DEPS/include/"
done
ls -d "$DEPS"/src/*/
