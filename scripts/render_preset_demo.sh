#!/usr/bin/env bash
# Renders a few factory presets of every folder as WAV files through the
# plug-in core and draws a spectrogram (PNG) of each with sox.
#   bash scripts/render_preset_demo.sh [output folder] [presets per folder]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
default="$here/build/preset-demo"
out="${1:-$default}"
per="${2:-3}"
# A folder named on the command line is to be new or empty: the script
# deletes only its own default folder, to render it anew.
if [ "$out" != "$default" ] && [ -e "$out" ] && { [ ! -d "$out" ] || [ -n "$(ls -A "$out")" ]; }; then
  echo "render_preset_demo.sh: $out is not an empty folder; name a new or empty one" >&2
  exit 1
fi
# A build folder of its own, without the tests, the benchmarks and the VST3
# module: the test command's and the run command's folders keep what their
# commands configured.
build="$here/build/preset-demo-build"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DODL_BUILD_TESTS=OFF -DODL_BUILD_BENCH=OFF \
  -DODL_BUILD_VST3=OFF >/dev/null
cmake --build "$build" -j4 --target odl_factory_preset_demo
if [ "$out" = "$default" ]; then
  rm -rf "${default:?}"
fi
"$build/documents/odl_factory_preset_demo" "$out" "$per"
if command -v sox >/dev/null; then
  for wav in "$out"/*.wav; do
    sox "$wav" -n remix 1 spectrogram -x 800 -y 400 -z 90 -t "$(basename "$wav" .wav)" -o "${wav%.wav}.png"
  done
else
  echo "sox not found: WAV files only" >&2
fi
echo "written to $out"
