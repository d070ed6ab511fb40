#!/usr/bin/env bash
# Runs scripts/render_preset_demo.sh in a copy of the tree whose cmake, sox
# and demo renderer are stand-ins, and checks which folders it writes into
# and deletes:
# - a folder named on the command line that holds anything, or a file of
#   that name, is refused with its name and left as it was;
# - a new or empty folder named is rendered into;
# - the default folder (build/preset-demo) is rendered anew, run after run.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# Everything this test writes is inside its own folder ($work): it stops when
# that cannot be made or written (tests/scripts/work_folder.sh).
# shellcheck source=tests/scripts/work_folder.sh
. "$root/tests/scripts/work_folder.sh"
make_work_folder render_preset_demo_test.sh
failures=0

repo="$work/repo"
mkdir -p "$repo/scripts" "$repo/build/preset-demo-build/documents" "$work/bin"
cp "$root/scripts/render_preset_demo.sh" "$repo/scripts/render_preset_demo.sh"
# cmake builds nothing; sox writes the picture it is asked for; the renderer
# makes its folder and writes one WAV file into it.
printf '#!%s\nexit 0\n' "$BASH" >"$work/bin/cmake"
cat >"$work/bin/sox" <<FAKE
#!$BASH
while [ \$# -gt 1 ] && [ "\$1" != -o ]; do shift; done
touch "\$2"
FAKE
cat >"$repo/build/preset-demo-build/documents/odl_factory_preset_demo" <<FAKE
#!$BASH
mkdir -p "\$1" && echo RIFF >"\$1/Bass 01.wav"
FAKE
chmod +x "$work/bin/cmake" "$work/bin/sox" "$repo/build/preset-demo-build/documents/odl_factory_preset_demo"

run_demo() { # [OUTPUT FOLDER]: its exit status in $status
  if PATH="$work/bin:/usr/bin:/bin" "$BASH" "$repo/scripts/render_preset_demo.sh" "$@" >"$work/out" 2>&1; then
    status=0
  else
    status=$?
  fi
}

check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; cat "$work/out"; failures=$((failures + 1)); fi
}

# snapshot PATH: every entry at PATH with its size and time, and the files'
# contents.
snapshot() {
  find "$1" -printf '%y %p %s %T@\n' 2>/dev/null || true
  find "$1" -type f -exec cat {} + 2>/dev/null || true
}

# A folder named on the command line, as it is before the run: LABEL|SETUP
# (run with the folder's path as $target)|whether the demo is rendered.
cases=(
  "a folder holding a file of the user's|mkdir \"\$target\" && echo mine >\"\$target/notes.txt\"|refused"
  "a file where the folder would be|echo mine >\"\$target\"|refused"
  "a new folder|:|rendered"
  "an empty folder|mkdir \"\$target\"|rendered"
)
n=0
for row in "${cases[@]}"; do
  IFS='|' read -r label setup outcome <<<"$row"
  n=$((n + 1))
  target="$work/target-$n"
  eval "$setup"
  before=$(snapshot "$target")
  run_demo "$target"
  if [ "$outcome" = refused ]; then
    check "$label: refused, naming it" '[ $status -ne 0 ] && grep -qF "$target" "$work/out"'
    check "$label: left as it was" '[ "$(snapshot "$target")" = "$before" ]'
  else
    check "$label: rendered into" '[ $status -eq 0 ] && [ -f "$target/Bass 01.wav" ] && [ -f "$target/Bass 01.png" ]'
  fi
done

# The default folder: rendered, then rendered anew without what an earlier
# run left.
run_demo
check "the default folder is rendered into" '[ $status -eq 0 ] && [ -f "$repo/build/preset-demo/Bass 01.wav" ]'
echo RIFF >"$repo/build/preset-demo/Lead 09.wav"
run_demo
check "the default folder is rendered anew" \
  '[ $status -eq 0 ] && [ -f "$repo/build/preset-demo/Bass 01.wav" ] && [ ! -e "$repo/build/preset-demo/Lead 09.wav" ]'

[ $failures -eq 0 ]
