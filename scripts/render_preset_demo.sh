#!/usr/bin/env bash
# Renders a few factory presets of every folder as WAV files through the
# plug-in core and draws a spectrogram (PNG) of each with sox.
#   bash scripts/render_preset_demo.sh [output folder] [presets per folder]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$here/build/preset-demo}"
per="${2:-3}"
build="$here/build/release"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DODL_BUILD_TESTS=OFF -DODL_BUILD_BENCH=OFF \
  -DODL_BUILD_VST3=OFF >/dev/null
cmake --build "$build" -j4 --target odl_factory_preset_demo
rm -rf "$out"
"$build/documents/odl_factory_preset_demo" "$out" "$per"
if command -v sox >/dev/null; then
  for wav in "$out"/*.wav; do
    sox "$wav" -n remix 1 spectrogram -x 800 -y 400 -z 90 -t "$(basename "$wav" .wav)" -o "${wav%.wav}.png"
  done
else
  echo "sox not found: WAV files only" >&2
fi
echo "written to $out"
