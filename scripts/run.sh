#!/usr/bin/env bash
# Builds the Ondrel VST3 plug-in and installs it where Linux hosts look for
# VST3 plug-ins (~/.vst3). The standalone application comes later; until then
# this is how to "run" Ondrel: open your VST3 host and rescan.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh

cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/release" -j"$(nproc)" --target Ondrel_vst3

bundle="$root/build/release/Ondrel.vst3"
dest="${HOME}/.vst3"
mkdir -p "$dest"
rm -rf "$dest/Ondrel.vst3.tmp"
cp -r "$bundle" "$dest/Ondrel.vst3.tmp"
rm -rf "$dest/Ondrel.vst3"
mv "$dest/Ondrel.vst3.tmp" "$dest/Ondrel.vst3"
echo "Installed $dest/Ondrel.vst3 — open your VST3 host (for example Ardour, Reaper or Bitwig) and rescan its plug-ins."
