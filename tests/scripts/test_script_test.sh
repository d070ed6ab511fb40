#!/usr/bin/env bash
# Runs scripts/test.sh in a copy of the tree whose build tools (cmake, ctest,
# npm, node, python3) and setup script are stand-ins that log their calls and
# fail on request, and checks what the test command says about its stages:
# - each stage is named as it starts;
# - at the end one line per stage says passed, failed or not run, with a time;
# - after a failing stage the later ones do not run, and the command fails;
# - a stage stops at its first failing command;
# - every ThreadSanitizer program runs, and one that fails, is killed by a
#   signal or reaches its time limit, or a pattern of whose filter selects no
#   test, fails the stage; the summary names the program and how it ended;
# - the page's packages are installed only through resources/NpmCi.cmake
#   (once per package-lock.json, under its lock), never by a bare npm ci;
# - skipped tests are listed in the summary with their reasons; a test whose
#   program fails after it skipped fails its stage (a real gtest program of
#   the command's test discovery, under the real ctest);
# - the command's start prints no error of the shell;
# - the tests run in an empty home folder, and a last stage fails when
#   anything was written into it, or left in the temporary folder they ran
#   with;
# - every build of the command names every option of the project's CMake
#   files, so that what an earlier configure of its folder left in the cache
#   (the tests or the VST3 module turned off) never decides what it builds
#   and runs: a folder configured as the preset demo configures its build
#   gets its tests back (under the real cmake), and the preset demo builds in
#   a folder that none of the command's builds use.
#
#   tests/scripts/test_script_test.sh CASE
#
# Each case is a function case_CASE below and a ctest test TestScript.CASE
# (tests/CMakeLists.txt registers every such function); each runs alone, in
# a folder of its own with stand-ins of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
real_cmake=$(command -v cmake)
real_ctest=$(command -v ctest)
if [ $# -ne 1 ] || ! grep -qx "case_${1}() {" "$0"; then
  echo "usage: $0 CASE, one of:" >&2
  sed -n 's/^case_\([A-Za-z0-9]*\)() {$/  \1/p' "$0" >&2
  exit 2
fi
case_name=$1
# Everything this test writes is inside its own folder ($work): it stops when
# that cannot be made or written (tests/scripts/work_folder.sh).
# shellcheck source=tests/scripts/work_folder.sh
. "$root/tests/scripts/work_folder.sh"
make_work_folder test_script_test.sh
failures=0

repo="$work/repo"
mkdir -p "$repo/scripts" "$repo/editor/page" "$repo/build/release" "$repo/build/asan" "$repo/tests/scripts" "$work/bin"
cp "$root/scripts/test.sh" "$repo/scripts/test.sh"
for script in private_home.sh list_skipped_tests.py; do
  cp "$root/tests/scripts/$script" "$repo/tests/scripts/$script"
done
printf '#!%s\necho "setup $*" >>"%s/calls"\n' "$BASH" "$work" >"$repo/scripts/setup.sh"
# Each stand-in logs its call; it fails where FAIL_ON matches the call, and
# writes a file into its HOME where WRITE_HOME_ON does, into its TMPDIR where
# WRITE_TMP_ON does. ctest writes the
# report it is asked for, with one skipped test when SKIP_REASON is set; in
# the folder REAL_CTEST_IN the real ctest runs. The real python3 lists the
# skipped tests. cmake also keeps the arguments of each call, quoted for the
# shell, one call a line (cmake-calls).
for tool in cmake ctest npm node python3; do
  cat >"$work/bin/$tool" <<FAKE
#!$BASH
echo "$tool \$*" >>"$work/calls"
[ "$tool" != cmake ] || { printf '%q ' "\$@"; echo; } >>"$work/cmake-calls"
if [ -n "\${FAIL_ON:-}" ] && [[ "$tool \$*" =~ \$FAIL_ON ]]; then echo "$tool failed on purpose"; exit 1; fi
if [ -n "\${WRITE_HOME_ON:-}" ] && [[ "$tool \$*" =~ \$WRITE_HOME_ON ]]; then touch "\$HOME/written-by-$tool"; fi
if [ -n "\${WRITE_TMP_ON:-}" ] && [[ "$tool \$*" =~ \$WRITE_TMP_ON ]]; then mkdir "\${TMPDIR:?}/left-by-$tool"; fi
if [ "$tool" = python3 ] && [[ "\${1:-}" == */list_skipped_tests.py ]]; then exec /usr/bin/python3 "\$@"; fi
if [ "$tool" = ctest ] && [ "\$PWD" = "\${REAL_CTEST_IN:-}" ]; then exec "$real_ctest" "\$@"; fi
if [ "$tool" = ctest ] && [ -n "\${SKIP_REASON:-}" ]; then
  while [ \$# -gt 0 ] && [ "\$1" != --output-junit ]; do shift; done
  [ \$# -lt 2 ] || cat >"\$2" <<JUNIT
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="Stand-in" tests="2" failures="0" disabled="0" skipped="1">
  <testcase name="Ports.LoopThroughTheSequencer" classname="Ports.LoopThroughTheSequencer" status="notrun">
    <skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
    <system-out>[ RUN      ] Ports.LoopThroughTheSequencer
tests/hwlink/PortsTest.cpp:75: Skipped
\$SKIP_REASON
[  SKIPPED ] Ports.LoopThroughTheSequencer (0 ms)
</system-out>
  </testcase>
  <testcase name="Ports.Open" classname="Ports.Open" status="run"/>
</testsuite>
JUNIT
fi
exit 0
FAKE
  chmod +x "$work/bin/$tool"
done

# The ThreadSanitizer programs the script runs by path. As gtest does, each
# lists the tests of every pattern of its filter (the patterns before a '-';
# those after it are left out): one test for each pattern, none for one that
# names "NoSuchSuite". A run fails where FAIL_ON matches "program
# arguments"; where HANG_ON matches, it hangs for a minute first; where
# SIGNAL_ON does, it is killed by SIGSEGV; where REMOVE_TMP_ON does, it
# removes the (empty) temporary folder it runs with.
for program in $(grep -o '\$t/test_[A-Za-z0-9_]*' "$repo/scripts/test.sh" | sed 's|^\$t/|build/tsan/tests/|' | sort -u); do
  mkdir -p "$repo/$(dirname "$program")"
  cat >"$repo/$program" <<FAKE
#!$BASH
if [ "\$1" = --gtest_list_tests ]; then
  filter=\${2#--gtest_filter=}
  IFS=: read -ra patterns <<<"\${filter%%-*}"
  for pattern in "\${patterns[@]}"; do
    [[ "\$pattern" =~ NoSuchSuite ]] || printf '%s.\\n  Test\\n' "\${pattern//[^A-Za-z0-9]/_}"
  done
  exit 0
fi
echo "$(basename "$program") \$*" >>"$work/calls"
if [ -n "\${HANG_ON:-}" ] && [[ "$(basename "$program") \$*" =~ \$HANG_ON ]]; then exec sleep 60; fi
if [ -n "\${SIGNAL_ON:-}" ] && [[ "$(basename "$program") \$*" =~ \$SIGNAL_ON ]]; then ulimit -c 0; kill -SEGV \$\$; fi
if [ -n "\${REMOVE_TMP_ON:-}" ] && [[ "$(basename "$program") \$*" =~ \$REMOVE_TMP_ON ]]; then rmdir "\${TMPDIR:?}"; fi
if [ -n "\${FAIL_ON:-}" ] && [[ "$(basename "$program") \$*" =~ \$FAIL_ON ]]; then echo "failed on purpose"; exit 66; fi
exit 0
FAKE
  chmod +x "$repo/$program"
done

# run_tests [FAIL_ON [WRITE_HOME_ON [WRITE_TMP_ON]]]: the test command with a
# stand-in failing, writing into its home or leaving a folder in its
# temporary folder, where the regular expression matches "program
# arguments". The command runs with a home and a temporary folder of its own
# here. Its exit status is left in $status.
run_tests() {
  rm -f "${work:?}/calls" "${work:?}/cmake-calls"
  rm -rf "${work:?}/home" "${work:?}/tmp"
  mkdir -p "$work/home" "$work/tmp"
  if HOME="$work/home" TMPDIR="$work/tmp" FAIL_ON=${1:-} WRITE_HOME_ON=${2:-} WRITE_TMP_ON=${3:-} \
    PATH="$work/bin:/usr/bin:/bin" "$BASH" "$repo/scripts/test.sh" >"$work/out" 2>&1; then
    status=0
  else
    status=$?
  fi
}

check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; cat "$work/out"; failures=$((failures + 1)); fi
}

summary_line() { # RESULT STAGE-NAME-START
  sed -n '/^== Summary/,$p' "$work/out" | grep -E "^$1 +([0-9]+:[0-9]{2})? +$2"
}

# run_demo: the preset demo (scripts/render_preset_demo.sh) in the copy of the
# tree, with the stand-in cmake, whose build fails on purpose there: only the
# demo's configure is wanted. Its cmake calls are left in demo-cmake-calls.
run_demo() {
  cp "$root/scripts/render_preset_demo.sh" "$repo/scripts/render_preset_demo.sh"
  rm -f "${work:?}/calls" "${work:?}/cmake-calls"
  FAIL_ON='^cmake --build' PATH="$work/bin:/usr/bin:/bin" "$BASH" "$repo/scripts/render_preset_demo.sh" \
    >"$work/out" 2>&1 || true
  touch "$work/cmake-calls"
  mv "$work/cmake-calls" "$work/demo-cmake-calls"
}

# configures FILE: the configure calls (those with -S) among the cmake calls
# kept in FILE, one a line.
configures() {
  grep -E "(^| )-S " "$1" || true
}

# build_folder CALL: the folder that a kept cmake call configures (-B) or
# builds (--build).
build_folder() {
  local -a args
  eval "args=($1)"
  local i
  for ((i = 0; i + 1 < ${#args[@]}; i++)); do
    case ${args[i]} in
    -B | --build)
      realpath -m "${args[i + 1]}"
      return
      ;;
    esac
  done
}

# replay CALL FOLDER: the real cmake with the arguments of a kept configure
# call, on the real tree (-S) and into FOLDER (-B).
replay() {
  local -a args
  eval "args=($1)"
  local i
  for ((i = 0; i + 1 < ${#args[@]}; i++)); do
    case ${args[i]} in
    -S) args[i + 1]=$root ;;
    -B) args[i + 1]=$2 ;;
    esac
  done
  mkdir -p "$work/replay-home"
  env -u CMAKE_CXX_COMPILER_LAUNCHER HOME="$work/replay-home" "$real_cmake" "${args[@]}"
}

case_PassesAndSummarisesEveryStage() {
  # Everything passes.
  run_tests
  check "all stages passing: success" '[ $status -eq 0 ]'
  check "each stage is named as it starts" 'grep -q "^== Release build$" "$work/out" && grep -q "^== ThreadSanitizer build$" "$work/out"'
  started=$(($(grep -c "^== " "$work/out" || true) - 1)) # without "== Summary"
  check "every stage is summarised as passed with its time" \
    '[ $started -gt 1 ] && [ "$(sed -n "/^== Summary/,\$p" "$work/out" | grep -cE "^passed +[0-9]+:[0-9]{2}  ")" -eq $started ]'
  check "the summary ends with the verdict" '[ "$(tail -n 1 "$work/out")" = "All tests passed." ]'
  check "the command prints no error of the shell" '! grep -qE "test\.sh: line [0-9]+: " "$work/out"'

  check "the page's packages are installed through the marker and the lock" \
    'grep -q "^cmake .*-P .*/resources/NpmCi.cmake" "$work/calls" && ! grep -q "^npm ci" "$work/calls"'
  check "the home check passes when nothing was written" 'summary_line passed "The home folder"'
  check "no skipped test: none listed" '! grep -q "^Skipped" "$work/out"'
}

case_AFailingStageStopsTheLaterStages() {
  # The AddressSanitizer build fails: the later stages do not run.
  run_tests 'cmake --build .*/build/asan'
  check "a failing stage fails the command" '[ $status -ne 0 ]'
  check "the stages before it passed" 'summary_line passed "Release tests" && summary_line passed "Editor page end to end"'
  check "the failing stage is named" 'summary_line failed "AddressSanitizer \+ UBSan build" && grep -q "^Failed: AddressSanitizer + UBSan build" "$work/out"'
  check "the later stages are listed as not run" \
    'summary_line "not run" "AddressSanitizer \+ UBSan tests" && summary_line "not run" "ThreadSanitizer build" && summary_line "not run" "ThreadSanitizer:"'
  check "nothing runs after the failure" '! grep -q "build/tsan" "$work/calls" && ! grep -q "^ctest" <(grep -A100 "build/asan" "$work/calls")'
}

case_AStageStopsAtItsFirstFailingCommand() {
  # A stage stops at its first failing command.
  run_tests '^npm test'
  check "a failing command fails its stage" 'summary_line failed "Editor page: unit tests"'
  check "the stage's next command does not run" '! grep -q "pageCheck" "$work/calls"'
}

case_AFailingThreadSanitizerProgramFailsItsStageAndTheOthersRun() {
  # A ThreadSanitizer program fails that is not the stage's last: the
  # stage and the command fail, and the stage's other programs still run.
  run_tests '^test_documents '
  check "a failing ThreadSanitizer program fails the command" '[ $status -ne 0 ]'
  check "its stage is named as failed" 'summary_line failed "ThreadSanitizer:"'
  check "the stage's later programs still run" 'grep -q "^test_standalone " "$work/calls"'
  check "the summary names the failing program and its exit code" \
    'sed -n "/^Failed: ThreadSanitizer:/,\$p" "$work/out" | grep -qE "^  test_documents .*: exit code 66$"'
  check "and no other program" '[ "$(sed -n "/^Failed: /,\$p" "$work/out" | grep -c "^  test_")" -eq 1 ]'
}

case_AThreadSanitizerFilterSelectingNoTestFails() {
  # A ThreadSanitizer filter that selects no test fails the stage.
  sed -i 's/IPlugQueue\*/NoSuchSuite*/' "$repo/scripts/test.sh"
  run_tests
  check "a ThreadSanitizer filter that selects no test fails the command" '[ $status -ne 0 ]'
  check "and says which" 'grep -q "test_platform: no test matches NoSuchSuite\*" "$work/out"'
}

case_SkippedTestsAreListedWithTheirReasons() {
  # A test is skipped: the summary names it and its reason.
  SKIP_REASON="no ALSA sequencer (/dev/snd/seq)" run_tests
  check "a skipped test alone does not fail the command" '[ $status -eq 0 ]'
  check "the summary names the skipped test and its reason, for each build" \
    'grep -qx "  release: Ports.LoopThroughTheSequencer: no ALSA sequencer (/dev/snd/seq)" "$work/out" &&
     grep -qx "  asan: Ports.LoopThroughTheSequencer: no ALSA sequencer (/dev/snd/seq)" "$work/out"'
  check "the verdict says that tests were skipped" '[ "$(tail -n 1 "$work/out")" = "All tests passed but 2 skipped (listed above)." ]'
}

case_ATestWritingIntoItsHomeFailsTheLastStage() {
  # A test writes into the home it runs with: the last stage fails and
  # names what was written; the user's home is not the tests' home.
  run_tests "" '^ctest'
  check "a test writing into its home fails the command" '[ $status -ne 0 ]'
  check "the home check fails and names the file" \
    'summary_line failed "The home folder" && grep -q "written-by-ctest" "$work/out"'
  check "the tests ran in a home of the run, not the user's" '[ ! -e "$work/home/written-by-ctest" ]'
}

case_ThePagesTestsRunInAPrivateHome() {
  run_tests "" '^npm test'
  check "the page's tests run in a private home" '[ $status -eq 0 ] && summary_line passed "The home folder"'
}

case_TheBuildsKeepTheUsersHome() {
  run_tests "" '^cmake --build'
  check "the builds keep the user's home (its caches)" '[ $status -eq 0 ] && [ -e "$work/home/written-by-cmake" ]'
}

case_ATestLeavingAFolderInItsTemporaryFolderFailsTheLastStage() {
  # A test leaves a folder in the temporary folder it runs with: the last
  # stage fails and names it.
  run_tests "" "" '^ctest'
  check "a test leaving a folder in its temporary folder fails the command" '[ $status -ne 0 ]'
  check "the last stage fails and names what was left" \
    'summary_line failed "The home folder" && grep -q "left-by-ctest" "$work/out"'
}

case_WhatThePagesTestsLeaveInTheirPrivateFoldersGoesWithThem() {
  run_tests "" "" '^npm test'
  check "what the page's tests leave in their private folders goes with them" \
    '[ $status -eq 0 ] && summary_line passed "The home folder"'
}

case_ATemporaryFolderRemovedFromOutsideFailsTheLastStage() {
  # A test removes the temporary folder it runs with: what it may have left
  # there cannot be seen, and the last stage fails instead of passing.
  REMOVE_TMP_ON='^test_documents ' run_tests
  check "a temporary folder removed from outside fails the last stage" \
    '[ $status -ne 0 ] && summary_line failed "The home folder" && grep -q "cannot be read" "$work/out"'
}

case_AThreadSanitizerProgramIsStoppedAtItsTimeLimit() {
  # A ThreadSanitizer program hangs: it is stopped at the time limit (here a
  # short one), the stage's later programs still run, and the summary says so.
  ODL_TSAN_TIME_LIMIT=5 HANG_ON='^test_documents ' run_tests
  check "a ThreadSanitizer program that hangs fails the command" '[ $status -ne 0 ] && summary_line failed "ThreadSanitizer:"'
  check "the stage's later programs still run after it" 'grep -q "^test_standalone " "$work/calls"'
  check "the summary names the program and the time limit" \
    'sed -n "/^Failed: ThreadSanitizer:/,\$p" "$work/out" | grep -qE "^  test_documents .*: stopped at the time limit of 5 s$"'
}

case_AThreadSanitizerProgramKilledByASignalIsNamed() {
  # A ThreadSanitizer program is killed by a signal: the summary names the
  # program and the signal.
  SIGNAL_ON='^test_platform ' run_tests
  check "a ThreadSanitizer program killed by a signal fails the command" '[ $status -ne 0 ] && summary_line failed "ThreadSanitizer:"'
  check "the summary names the program and the signal" \
    'sed -n "/^Failed: ThreadSanitizer:/,\$p" "$work/out" | grep -qE "^  test_platform .*: killed by signal SEGV$"'
}

case_ATestThatSkipsAndThenFailsAtExitFailsItsStage() {
  # A real test program, registered through the build's own test discovery
  # (tests/DiscoverTests.cmake) and run by the real ctest: a test that skips
  # and whose program then fails as it ends fails the stage and is named; a
  # test that skips and whose program ends well is listed as skipped.
  standin="$work/standin"
  mkdir -p "$standin"
  cat >"$standin/CMakeLists.txt" <<PROJECT
cmake_minimum_required(VERSION 3.25)
project(StandIn CXX)
enable_testing()
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)
include("$root/tests/DiscoverTests.cmake")
add_executable(standin standin.cpp "$root/tests/support/TestMain.cpp" "$root/tests/support/PrivateUserFolders.cpp")
target_include_directories(standin PRIVATE "$root")
target_link_libraries(standin PRIVATE GTest::gtest Threads::Threads)
odl_discover_tests(standin)
PROJECT
  cat >"$standin/standin.cpp" <<'SOURCE'
#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
// Ends the program with exit code 1 after main has returned, as a
// sanitizer's report in a static destructor does, once a test asked for it.
bool gFailAtExit = false;
struct FailAtExit
{
  ~FailAtExit()
  {
    if (gFailAtExit)
      _exit(1);
  }
} gFailingAtExit;
} // namespace

TEST(StandIn, Passes) {}

TEST(StandIn, SkipsAndItsProgramEndsWell) { GTEST_SKIP() << "nothing to run here"; }

TEST(StandIn, SkipsThenItsProgramFailsAtExit)
{
  gFailAtExit = true;
  GTEST_SKIP() << "skipped before the failure";
}
SOURCE
  if ! (cd "$standin" && env -u CMAKE_CXX_COMPILER_LAUNCHER HOME="$standin" \
    "$real_cmake" -S . -B "$repo/build/release" &&
    env -u CMAKE_CXX_COMPILER_LAUNCHER HOME="$standin" "$real_cmake" --build "$repo/build/release") >"$work/out" 2>&1; then
    check "the stand-in gtest program builds" false
  else
    REAL_CTEST_IN="$repo/build/release" run_tests
    check "a test that skips and whose program then fails fails the command" \
      '[ $status -ne 0 ] && summary_line failed "Release tests" && grep -q "^Failed: Release tests" "$work/out"'
    check "the test is named as failed" 'grep -qE "StandIn\.SkipsThenItsProgramFailsAtExit \(Failed\)" "$work/out"'
    check "and not as skipped" '! grep -q "release: StandIn.SkipsThenItsProgramFailsAtExit" "$work/out"'
    check "a test that skips and whose program ends well is listed as skipped, with its reason" \
      'grep -qx "  release: StandIn.SkipsAndItsProgramEndsWell: nothing to run here" "$work/out"'
    check "a test that passes is neither" '! grep -qE "StandIn\.Passes \((Failed|Skipped)\)" "$work/out"'
  fi
}

case_EveryBuildNamesEveryOptionOfTheProject() {
  # Each configure of the command names every option() of the project's CMake
  # files: a value left in a build folder's cache by an earlier configure
  # (the preset demo's, a developer's) never decides what the command builds.
  local options
  options=$(find "$root" \( -path "$root/build" -o -name node_modules -o -name .git \) -prune -o \
    \( -name CMakeLists.txt -o -name '*.cmake' \) -print0 |
    xargs -0 sed -nE 's/^[[:space:]]*option\([[:space:]]*([A-Za-z0-9_]+).*/\1/p' | sort -u)
  run_tests
  local call option missing="" count=0
  local -a args
  while IFS= read -r call; do
    count=$((count + 1))
    eval "args=($call)"
    for option in $options; do
      if ! printf '%s\n' "${args[@]}" | grep -q "^-D$option="; then
        missing+="  $(build_folder "$call"): $option"$'\n'
      fi
    done
  done < <(configures "$work/cmake-calls")
  [ -z "$missing" ] || printf 'options not named:\n%s' "$missing"
  check "the project's CMake files declare options" '[ -n "$options" ]'
  check "the command configures its builds" '[ $count -gt 0 ]'
  check "every configure names every option" '[ -z "$missing" ]'
}

case_ThePresetDemoBuildsInAFolderOfItsOwn() {
  # The preset demo configures its build with the tests, the benchmarks and
  # the VST3 module off: in a folder of its own, none of the command's.
  run_demo
  local demo
  demo=$(build_folder "$(configures "$work/demo-cmake-calls" | head -n 1)")
  run_tests
  local call used=""
  while IFS= read -r call; do
    used+="$(build_folder "$call")"$'\n'
  done <"$work/cmake-calls"
  check "the demo configures a build folder" '[ -n "$demo" ]'
  check "the command builds in folders of its own" '[ -n "$used" ]'
  check "the demo's build folder is none of the command's" '! grep -qxF "$demo" <<<"$used"'
}

case_AFolderThePresetDemoConfiguredGetsItsTestsBack() {
  # The preset demo's configure and then the command's Release configure, as
  # their scripts call cmake, replayed with the real cmake on the real tree
  # into one folder: after the second the tests are on again and the ctest
  # files are written anew (without them, ctest would run the test programs
  # and ctest files left from before, whatever was built since).
  run_demo
  local demo release call
  demo=$(configures "$work/demo-cmake-calls" | head -n 1)
  run_tests
  while IFS= read -r call; do
    [ "$(build_folder "$call")" != "$(realpath -m "$repo/build/release")" ] || release=$call
  done < <(configures "$work/cmake-calls")
  check "the demo and the command's Release build configure" '[ -n "$demo" ] && [ -n "${release:-}" ]'
  [ -n "$demo" ] && [ -n "${release:-}" ] || return 0
  local folder="$work/replayed"
  if ! replay "$demo" "$folder" >"$work/out" 2>&1; then
    check "the demo's configure runs" false
    return 0
  fi
  touch "$work/between"
  if ! replay "$release" "$folder" >"$work/out" 2>&1; then
    check "the command's configure runs after the demo's" false
    return 0
  fi
  check "the tests are on" 'grep -qx "ODL_BUILD_TESTS:BOOL=ON" "$folder/CMakeCache.txt"'
  check "the ctest files are written anew" \
    '[ "$folder/CTestTestfile.cmake" -nt "$work/between" ] && [ "$folder/tests/CTestTestfile.cmake" -nt "$work/between" ]'
}

"case_$case_name"
[ $failures -eq 0 ]
