#!/usr/bin/env bash
# Builds Ondrel (only what changed), installs the VST3 plug-ins where Linux
# hosts look for them (~/.vst3) and starts the standalone instrument. Extra
# arguments go to the program (for example --no-io). On a machine without a
# sound card the program runs on its null audio driver (silent) and says so in
# its window's title.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh

cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/release" -j"$(nproc)" --target Ondrel_vst3 OndrelFX_vst3 Ondrel Ondrel-FX

dest="${HOME}/.vst3"
mkdir -p "$dest"
for name in Ondrel OndrelFX; do
  bundle="$root/build/release/$name.vst3"
  rm -rf "$dest/$name.vst3.tmp"
  cp -r "$bundle" "$dest/$name.vst3.tmp"
  rm -rf "$dest/$name.vst3"
  mv "$dest/$name.vst3.tmp" "$dest/$name.vst3"
done
echo "Installed $dest/Ondrel.vst3 and $dest/OndrelFX.vst3 for VST3 hosts (Ardour, Reaper, Bitwig: rescan)."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: the standalone program needs a desktop session (DISPLAY or WAYLAND_DISPLAY)." >&2
  echo "Start it there with: $root/build/release/standalone/Ondrel" >&2
  exit 1
fi
echo "Starting the standalone instrument (the effect edition: build/release/standalone/Ondrel-FX)."
exec "$root/build/release/standalone/Ondrel" "$@"
