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

# Its own build folder: Release with link-time optimisation, which the test
# command's builds do without (it gains them nothing and would repeat the
# whole program's code generation at every test program's link).
# Configured once; after that the build itself runs CMake again when a
# CMakeLists.txt changed or a source file was added, and builds only what
# changed, so a start with nothing changed reaches the window in seconds.
build="$root/build/app"
if [ ! -f "$build/CMakeCache.txt" ] || { [ ! -f "$build/Makefile" ] && [ ! -f "$build/build.ninja" ]; }; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DODL_LTO=ON -DODL_BUILD_TESTS=OFF -DODL_BUILD_BENCH=OFF \
    >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target odl_run_programs

dest="${HOME}/.vst3"
mkdir -p "$dest"
for name in Ondrel OndrelFX; do
  bundle="$build/$name.vst3"
  rm -rf "$dest/$name.vst3.tmp"
  cp -r "$bundle" "$dest/$name.vst3.tmp"
  rm -rf "$dest/$name.vst3"
  mv "$dest/$name.vst3.tmp" "$dest/$name.vst3"
done
echo "Installed $dest/Ondrel.vst3 and $dest/OndrelFX.vst3 for VST3 hosts (Ardour, Reaper, Bitwig: rescan)."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: the standalone program needs a desktop session (DISPLAY or WAYLAND_DISPLAY)." >&2
  echo "Start it there with: $build/standalone/Ondrel" >&2
  exit 1
fi
echo "Starting the standalone instrument (the effect edition: build/app/standalone/Ondrel-FX)."
exec "$build/standalone/Ondrel" "$@"
