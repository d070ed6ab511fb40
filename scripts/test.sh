#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the Release configuration
# (what packagers and users build) and the AddressSanitizer + UBSan
# configuration, with warnings as errors, and runs the whole suite in both.
# Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh

jobs=$(nproc)

# The direct MIDI ports' loop test needs an ALSA sequencer; where the kernel
# has none loaded, the dummy one will do. Without it the test reports skipped.
if [ ! -e /dev/snd/seq ] && command -v modprobe >/dev/null 2>&1; then
  modprobe snd-seq-dummy 2>/dev/null || true
fi

build_and_test() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -DODL_WERROR=ON -DODL_LTO=OFF "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 600)
}

echo "== Release build and tests"
build_and_test "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DODL_BUILD_BENCH=ON

echo "== Editor page: unit tests, and the embedded page in chromium"
(cd editor/page && npm ci --no-audit --no-fund --prefer-offline && npm test &&
  node tests/browser/pageCheck.mjs "$root/build/release/resources/page/index.html" "$root/build/page-check")

echo "== Editor page end to end: the embedded page in chromium against the real core"
node tests/pagehost/pageHostCheck.mjs "$root/build/release/tests/ondrel-pagehost" "$root/build/pagehost-check"

echo "== AddressSanitizer + UBSan build and tests"
# Line tables (-g1) are enough for the sanitizers' file:line reports and
# compile about a third faster than full debug information.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build_and_test "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1" -DODL_SANITIZE=ON -DODL_BUILD_BENCH=OFF

echo "== ThreadSanitizer: the hand-off between the UI thread and the audio thread, the controller map"
cmake -S "$root" -B "$root/build/tsan" -DODL_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DODL_TSAN=ON -DODL_BUILD_BENCH=OFF \
  -DODL_BUILD_VST3=OFF >/dev/null
cmake --build "$root/build/tsan" -j"$jobs" --target test_core test_platform test_documents test_standalone
TSAN_OPTIONS=halt_on_error=1 "$root/build/tsan/tests/test_core" --gtest_filter='ThreadHandOff*:OutputFadeTest*:LoggerTest.Concurrent*:MidiCcStress*'
TSAN_OPTIONS=halt_on_error=1 "$root/build/tsan/tests/test_platform" --gtest_filter='IPlugQueue*:SysExByteRing*:WebViewThreads*'
TSAN_OPTIONS=halt_on_error=1 "$root/build/tsan/tests/test_documents" --gtest_filter='DocumentLoadThreads*'
# The MKS-80 link: host edits on the host's thread while the plug-in's own timer ticks.
TSAN_OPTIONS=halt_on_error=1 "$root/build/tsan/tests/test_core" --gtest_filter='*Mks80LinkThreads*'
TSAN_OPTIONS=halt_on_error=1 "$root/build/tsan/tests/test_standalone" \
  --gtest_filter='MidiInputRouter*:AppHostTest.TeardownWhileInputsFire:AppHostTest.InputsReach*:NullAudioDriver*:AppMks80Link.*MidiOutput*'

echo "All tests passed."
