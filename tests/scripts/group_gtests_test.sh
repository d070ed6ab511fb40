#!/usr/bin/env bash
# Runs tests/GroupGTests.cmake on a stand-in test program whose listing has
# small suites, a suite larger than a group, a table with comments, a case
# that runs alone and a suite of one case, and checks the ctest file it
# writes: every case runs exactly once, the alone case by itself, the others
# in groups of consecutive cases of up to GROUP_SIZE (3 here) across suites,
# each group named after its suites and program.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# Everything this test writes is inside its own folder ($work): it stops when
# that cannot be made or written (tests/scripts/work_folder.sh).
# shellcheck source=tests/scripts/work_folder.sh
. "$root/tests/scripts/work_folder.sh"
make_work_folder group_gtests_test.sh

cat >"$work/prog" <<FAKE
#!$BASH
cat <<'LISTING'
Small.
  A
  B
Big.
  C1
  C2
  C3
  C4
  C5
  C6
  C7
  C8
Alone.
  Slow
Param/Table.
  X/One  # GetParam() = 1
  X/Two  # GetParam() = 2
Tail.
  Z
LISTING
FAKE
chmod +x "$work/prog"

cmake -DPROGRAM="$work/prog" -DTESTS_FILE="$work/groups.cmake" -DREPORTS_DIR="$work/reports" -DGROUP_SIZE=3 \
  '-DALONE=(^|/)Alone[.]' '-DPROPERTIES=LABELS|core' -DWORKING_DIR="$work" -P "$root/tests/GroupGTests.cmake"

# Each test as "NAME -> FILTER", in the order of the file.
sed -n 's/^add_test(\[==\[\(.*\)\]==\] \[==\[[^]]*\]==\] \[==\[--gtest_filter=\([^]]*\)\]==\].*/\1 -> \2/p' \
  "$work/groups.cmake" >"$work/got"
cat >"$work/expected" <<'EXPECTED'
Alone.Slow -> Alone.Slow
Small and Big case 1 of 8 (prog, 3 cases) -> Small.A:Small.B:Big.C1
Big (prog, cases 2-4 of 8) -> Big.C2:Big.C3:Big.C4
Big (prog, cases 5-7 of 8) -> Big.C5:Big.C6:Big.C7
Big case 8 of 8 and Param/Table (prog, 3 cases) -> Big.C8:Param/Table.X/One:Param/Table.X/Two
Tail.Z -> Tail.Z
EXPECTED
if ! diff -u "$work/expected" "$work/got"; then
  echo "FAIL: the groups differ from those expected (above: - expected, + written)"
  exit 1
fi
# Each group writes a report of its own and carries the properties given.
reports=$(grep -o -- '--gtest_output=xml:[^]]*' "$work/groups.cmake" | sort -u | wc -l)
labelled=$(grep -c 'PROPERTIES WORKING_DIRECTORY .* \[==\[LABELS\]==\] \[==\[core\]==\])$' "$work/groups.cmake")
if [ "$reports" -ne 6 ] || [ "$labelled" -ne 6 ]; then
  echo "FAIL: $reports reports and $labelled labelled tests for 6 groups"
  exit 1
fi
echo "ok: six groups, every case once"
