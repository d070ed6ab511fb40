#!/usr/bin/env bash
# Checks the script tests' own folders (tests/scripts/work_folder.sh) against
# the way ctest ends a test at its time limit: a stand-in script test makes
# its folder, fills it (a file, a read-only folder, a child process still
# running) and says so, and the real ctest kills it a second later
# (TIMEOUT_AFTER_MATCH). Then:
# - ctest reports the test as stopped at its time limit;
# - the folder is gone: nothing is left in the temporary folder the stand-in
#   was given, once its remover has run (a generous limit for a busy
#   machine).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/scripts/work_folder.sh
. "$root/tests/scripts/work_folder.sh"
make_work_folder work_folder_test.sh
failures=0

check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; cat "$work/out"; failures=$((failures + 1)); fi
}

# The stand-in: its folder in the temporary folder it is given ($1), its
# path written to $2, then "ready" and a wait that only the kill ends.
mkdir "$work/given" "$work/project"
cat >"$work/standin.sh" <<STANDIN
set -euo pipefail
. "$root/tests/scripts/work_folder.sh"
make_work_folder standin.sh
echo written >"\$work/file"
mkdir "\$work/read-only"
echo written >"\$work/read-only/file"
chmod 500 "\$work/read-only"
sleep 600 &
echo "\$work" >"\$1"
echo ready
wait
STANDIN
cat >"$work/project/CMakeLists.txt" <<PROJECT
cmake_minimum_required(VERSION 3.22)
project(WorkFolderStandIn NONE)
enable_testing()
add_test(NAME StandIn COMMAND /usr/bin/env TMPDIR=$work/given bash $work/standin.sh $work/its-folder)
set_tests_properties(StandIn PROPERTIES TIMEOUT 600 TIMEOUT_AFTER_MATCH "1;^ready")
PROJECT
status=0
{ cmake -S "$work/project" -B "$work/project/build" && (cd "$work/project/build" && ctest --output-on-failure); } \
  >"$work/out" 2>&1 || status=$?

check "ctest stops the stand-in at its time limit" '[ $status -ne 0 ] && grep -q "StandIn .*Timeout" "$work/out"'
check "the stand-in made its folder in the temporary folder it was given" \
  '[ -s "$work/its-folder" ] && [[ "$(cat "$work/its-folder")" == "$work/given/"* ]]'
# The remover runs once the stand-in and its child are gone: wait for the
# folder to go, a minute at most.
for ((tries = 0; tries < 600; tries++)); do
  [ -n "$(ls -A "$work/given")" ] || break
  sleep 0.1
done
check "nothing of the stand-in is left in its temporary folder" '[ -z "$(ls -A "$work/given")" ]'

[ $failures -eq 0 ]
