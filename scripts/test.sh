#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the Release configuration
# (what packagers and users build) and the AddressSanitizer + UBSan
# configuration, with warnings as errors, and runs the whole suite in both.
#
# Each stage is named as it starts ("== name"). After a stage fails the later
# ones are not run; at the end, passed or failed, one line per stage says
# "passed", "failed" or "not run", with its time, and every skipped test is
# listed with its reason. Exits non-zero when anything fails.
#
# The tests run as a new user's would: in a home folder of this run that
# starts empty, and a last stage fails when anything appeared in it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# Parallel jobs: the processors this command may use. nproc counts those of
# its affinity (taskset -c 0,1 gives 2); a container's CPU quota (cgroup v2
# cpu.max), which nproc does not see, lowers it further.
jobs=$(nproc)
if { read -r quota period </sys/fs/cgroup/cpu.max; } 2>/dev/null && [ "$quota" != max ] && [ "${period:-0}" -gt 0 ]; then
  quota_jobs=$(((quota + period - 1) / period))
  [ "$quota_jobs" -ge "$jobs" ] || jobs=$quota_jobs
fi

# A log that is not a terminal gets no colour codes: vitest colours its
# output whatever it writes to, unless NO_COLOR is set.
if [ ! -t 1 ]; then
  export NO_COLOR=1
fi
# npm asks the registry for a newer npm after its commands; the tests never
# reach the network.
export npm_config_update_notifier=false

summary=()    # one line per stage, in order
failed=""     # the first stage that failed
running=""    # the stage under way (for an interrupted run)
started=0

# This run's own folder: the home and temporary folder the tests run with,
# the test reports and the list of skipped tests. Removed at the end. Its
# name is short (sockets made under it must fit a socket address, 108 bytes),
# and others may pass through it to the temporary folder, as through /tmp:
# tests that drop to another user write there.
run_dir=$(mktemp -d "${TMPDIR:-/tmp}/odl-run.XXXXXX")
skipped="$run_dir/skipped"
# What failed inside the failing stage, one line each, for the summary.
failures="$run_dir/failures"

clock() {
  printf '%d:%02d' $(($1 / 60)) $(($1 % 60))
}

# stage NAME COMMAND [ARGS...]: runs COMMAND (a function of this script or a
# program) as one stage; it stops at the first command inside that fails.
stage() {
  local name=$1
  shift
  if [ -n "$failed" ]; then
    summary+=("$(printf '%-8s %6s  %s' 'not run' '' "$name")")
    return 0
  fi
  echo "== $name"
  running=$name
  started=$SECONDS
  local rc=0
  set +e
  (
    set -e
    "$@"
  )
  rc=$?
  set -e
  local result=passed
  if [ $rc -ne 0 ]; then
    result=failed
    failed=$name
  fi
  summary+=("$(printf '%-8s %6s  %s' "$result" "$(clock $((SECONDS - started)))" "$name")")
  running=""
}

print_summary() {
  if [ -n "$running" ]; then
    summary+=("$(printf '%-8s %6s  %s' 'stopped' "$(clock $((SECONDS - started)))" "$running")")
  fi
  echo
  echo "== Summary"
  printf '%s\n' "${summary[@]}"
  local skips=0
  if [ -s "$skipped" ]; then
    skips=$(sort -u "$skipped" | wc -l)
    echo "Skipped (not run here):"
    sort -u "$skipped" | sed 's/^/  /'
  fi
  if [ -n "$failed" ]; then
    echo "Failed: $failed"
    if [ -s "$failures" ]; then
      sed 's/^/  /' "$failures"
    fi
  elif [ -z "$running" ] && [ "$skips" -eq 0 ]; then
    echo "All tests passed."
  elif [ -z "$running" ]; then
    echo "All tests passed but $skips skipped (listed above)."
  fi
}
finish() {
  print_summary
  chmod -R u+rwX "${run_dir:?}" 2>/dev/null || true
  rm -rf "${run_dir:?}"
}
trap finish EXIT

# configure_and_build FOLDER OPTIONS...: every build of the command names
# every option of the project's CMake files (option()), here or in OPTIONS:
# a value that an earlier configure of the folder left in its cache (the
# tests turned off) would otherwise stay, and ctest would run test programs
# and ctest files left from before.
configure_and_build() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -DODL_WERROR=ON -DODL_LTO=OFF -DODL_BUILD_TESTS=ON -DODL_BUILD_VST3=ON -DODL_TSAN=OFF \
    -DODL_FUZZ=OFF "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
}

# Under AddressSanitizer a test program's cases run in groups, a process
# each (tests/GroupGTests.cmake): which cases skipped, and why, is in the
# reports those processes write into the build's sanitize-reports folder,
# emptied first so that none of an earlier run is read.
run_tests() {
  local report reports="$1/sanitize-reports"
  report="$run_dir/ctest-$(basename "$1").xml"
  if [ -d "$reports" ]; then
    find "${reports:?}" -maxdepth 1 -name '*.xml' -type f -delete
  fi
  local status=0
  # A plug-in object takes tens of megabytes in large blocks, all touched as
  # it is made (the audio thread never faults them in), and the optimised
  # tests make thousands: glibc's malloc asks for transparent huge pages for
  # its blocks where the kernel gives them when asked (madvise), instead of
  # 4 KB faults (the Release tests in 1,650 s of processor time instead of
  # 1,980 s). The sanitizers' allocators do not read it.
  (cd "$1" && GLIBC_TUNABLES="${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1" \
    ctest --output-on-failure -j"$jobs" --timeout 600 --output-junit "$report") || status=$?
  list_skipped_tests "$(basename "$1")" "$report" "$reports"/*.xml
  return $status
}

# list_skipped_tests LABEL REPORT...: adds the skipped tests of ctest's or the
# test programs' reports, with their reasons, to the summary.
list_skipped_tests() {
  python3 "$root/tests/scripts/list_skipped_tests.py" "$@" >>"$skipped"
}

# with_test_reports LABEL COMMAND...: runs test programs directly (not
# through ctest) with each writing its report, for the list of skipped tests.
# COMMAND runs in a subshell of its own with errexit on: a function called
# on the left of || would run with errexit off, and only its last command
# would count.
with_test_reports() {
  local label=$1
  shift
  export GTEST_OUTPUT="xml:$run_dir/reports-$label/"
  local status=0
  set +e
  (
    set -e
    "$@"
  )
  status=$?
  set -e
  list_skipped_tests "$label" "$run_dir/reports-$label"/*.xml
  return $status
}

# The tests run as a new user's would: HOME is an empty folder of this run
# (the XDG folders unset, so that they default to places inside it), and the
# temporary folder is one of this run. Every test program, script and browser
# is to keep to folders of its own (tests/support/PrivateUserFolders.h,
# tests/scripts/private_home.sh): the last stage fails when anything appeared
# in that home. The builds and the page's package installation keep the
# user's own home, where npm's cache is.
watched_home="$run_dir/home"
run_tmp="$run_dir/tmp"
mkdir -p "$watched_home" "$run_tmp"
chmod 711 "$run_dir" "$run_tmp"
as_new_user() {
  export HOME="$watched_home" TMPDIR="$run_tmp" TEMP="$run_tmp" TMP="$run_tmp"
  unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME TEST_TMPDIR
  "$@"
}
# check_empty FOLDER FAULT PASSED: lists what is in FOLDER and fails, or says
# PASSED when it is empty.
check_empty() {
  local found
  # A folder removed or made unreadable from outside hides what the tests
  # left: that fails too.
  if ! found=$(cd "$1" && find . -mindepth 1 | sort); then
    echo "$2: $1 cannot be read (removed from outside?)"
    return 1
  fi
  if [ -n "$found" ]; then
    echo "$2 ($(printf '%s\n' "$found" | wc -l) entries):"
    printf '%s\n' "$found" | head -n 40
    return 1
  fi
  echo "$3"
}
# Every test program removes its private folders when it ends, and every
# script its own: whatever is left in the temporary folder the tests ran with
# was left there by a test.
check_home_untouched() {
  check_empty "$watched_home" "The tests wrote into the home folder they ran with" \
    "Nothing appeared in the home folder the tests ran with." || return 1
  check_empty "$run_tmp" "The tests left files in the temporary folder they ran with" \
    "Nothing was left in the temporary folder the tests ran with."
}
private_home() {
  "$root/tests/scripts/private_home.sh" "$@"
}

# Every test can be named and re-run on its own: plain, unique gtest names,
# no printed parameters (tests/scripts/check_test_names.py).
check_test_names() {
  python3 tests/scripts/check_test_names.py "$1"
}

# The C++ as clang-format writes it (.clang-format) and the page's code as
# prettier writes it (editor/page/.prettierrc.json): a diff fails the stage
# and names the files; `clang-format -i` and `npm run format` mend them.
check_formatting() {
  if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$root" ls-files -z '*.cpp' '*.h'
  else
    find "$root" \( -path "$root/build" -o -name node_modules \) -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0
  fi | (cd "$root" && xargs -0 clang-format --dry-run --Werror)
  cd editor/page
  npm run --silent format:check
}

# The page's packages: installed once per package-lock.json, under the lock
# that the build folders take on node_modules (resources/NpmCi.cmake; the
# Release build has normally installed them already).
page_packages() {
  cmake -DPAGE_DIR="$root/editor/page" -DNPM="$(command -v npm)" -P "$root/resources/NpmCi.cmake"
}

editor_page() {
  cd editor/page
  private_home npm test
  private_home node tests/browser/pageCheck.mjs "$root/build/release/resources/page/index.html" "$root/build/page-check"
}

editor_page_end_to_end() {
  private_home node tests/pagehost/pageHostCheck.mjs "$root/build/release/tests/ondrel-pagehost" \
    "$root/build/pagehost-check"
}

tsan_build() {
  cmake -S "$root" -B "$root/build/tsan" -DODL_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DODL_TSAN=ON -DODL_BUILD_BENCH=OFF -DODL_BUILD_VST3=OFF \
    -DODL_BUILD_TESTS=ON -DODL_SANITIZE=OFF -DODL_FUZZ=OFF -DODL_LTO=OFF >/dev/null
  cmake --build "$root/build/tsan" -j"$jobs" --target test_core test_platform test_documents test_standalone
}

# tsan_program PROGRAM FILTER: runs the program's tests that the filter
# selects, stopped at a time limit as ctest's tests are (ODL_TSAN_TIME_LIMIT
# seconds, 600 unless set; a program that does not end on SIGTERM is killed
# 30 s later; in the foreground, so that Ctrl-C reaches it). Each pattern of
# the filter must select a test (a suite renamed, or its file not among the
# test files built under ThreadSanitizer: tests/CMakeLists.txt): gtest passes
# a run of no tests, and a filter's other patterns would hide one that
# selects none. A failure is named, with how the program ended, for the
# summary.
tsan_program() {
  local program=$1 filter=$2 limit=${ODL_TSAN_TIME_LIMIT:-600}
  local name
  name="$(basename "$program") ($filter)"
  # gtest's filter: patterns separated by ':', those after a '-' left out.
  local positive=${filter%%-*} negative=""
  [[ $filter != *-* ]] || negative=-${filter#*-}
  local patterns pattern listed missing=0
  IFS=: read -ra patterns <<<"${positive:-*}"
  for pattern in "${patterns[@]}"; do
    if ! listed=$("$program" --gtest_list_tests --gtest_filter="$pattern$negative"); then
      echo "$name: cannot list its tests" | tee -a "$failures"
      return 1
    fi
    if ! grep -q '^  ' <<<"$listed"; then
      echo "$(basename "$program"): no test matches $pattern" | tee -a "$failures"
      missing=1
    fi
  done
  [ $missing -eq 0 ] || return 1
  local begun=$SECONDS rc=0 how
  timeout --foreground --kill-after=30 "$limit" "$program" --gtest_filter="$filter" || rc=$?
  [ $rc -ne 0 ] || return 0
  if [ $rc -eq 124 ] || { [ $rc -eq 137 ] && [ $((SECONDS - begun)) -ge "$limit" ]; }; then
    how="stopped at the time limit of $limit s"
  elif [ $rc -gt 128 ] && [ $rc -lt 160 ]; then
    how="killed by signal $(kill -l $((rc - 128)))"
  else
    how="exit code $rc"
  fi
  echo "$name: $how" | tee -a "$failures"
  return 1
}

# Every program runs, also after one has failed, so one run shows every race;
# the stage fails when any of them failed.
tsan_tests() {
  export TSAN_OPTIONS=halt_on_error=1
  local t="$root/build/tsan/tests" status=0
  tsan_program "$t/test_core" 'ThreadHandOff*:OutputFadeTest*:LoggerTest.Concurrent*:MidiCcStress*' || status=1
  tsan_program "$t/test_platform" 'IPlugQueue*:SysExByteRing*:WebViewThreads*' || status=1
  # Documents: a load on the UI thread while the audio thread runs; the factory presets' record and the library's scan on threads of their own.
  tsan_program "$t/test_documents" 'DocumentLoadThreads*:FactoryPresetsTest.TheInstallingCall*:PresetLibraryThreads*' ||
    status=1
  # The MKS-80 link: host edits on the host's thread while the plug-in's own timer ticks.
  tsan_program "$t/test_core" '*Mks80LinkThreads*' || status=1
  tsan_program "$t/test_standalone" \
    'MidiInputRouter*:AppHostTest.TeardownWhileInputsFire:AppHostTest.InputsReach*:AppHostTest.InputsSwitchedWhileTheyPlay*:NullAudioDriver*:AppMks80Link.*MidiOutput*:*MidiSettingChangeTable*' ||
    status=1
  return $status
}

stage "Setup: the Debian packages" bash scripts/setup.sh

# The direct MIDI ports' loop test needs an ALSA sequencer; where the kernel
# has none loaded, the dummy one will do. Without it the test reports skipped.
if [ ! -e /dev/snd/seq ] && command -v modprobe >/dev/null 2>&1; then
  modprobe snd-seq-dummy 2>/dev/null || true
fi

stage "Release build" configure_and_build "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DODL_SANITIZE=OFF \
  -DODL_BUILD_BENCH=ON
stage "Formatting: clang-format and prettier" check_formatting
stage "Test names" check_test_names "$root/build/release"
stage "Release tests" as_new_user run_tests "$root/build/release"
stage "Editor page: its packages" page_packages
stage "Editor page: unit tests, and the embedded page in chromium" as_new_user editor_page
stage "Editor page end to end: the embedded page in chromium against the real core" as_new_user editor_page_end_to_end

# Line tables (-g1) are enough for the sanitizers' file:line reports and
# compile about a third faster than full debug information.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
stage "AddressSanitizer + UBSan build" configure_and_build "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug \
  "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1" -DODL_SANITIZE=ON -DODL_BUILD_BENCH=OFF
stage "AddressSanitizer + UBSan tests" as_new_user run_tests "$root/build/asan"

stage "ThreadSanitizer build" tsan_build
stage "ThreadSanitizer: the hand-off between the UI thread and the audio thread, the controller map" \
  as_new_user with_test_reports tsan tsan_tests

stage "The home folder and the temporary folder: nothing of the tests left in them" check_home_untouched

[ -z "$failed" ]
