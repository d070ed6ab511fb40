#!/usr/bin/env bash
# Runs a test or benchmark program given a temporary folder of its own
# (TMPDIR, TEMP, TMP, TEST_TMPDIR), as the test command runs every program,
# but with /tmp read-only: every attempt to make a file or folder under /tmp
# fails. The program must pass all the same and leave the folder it was given
# empty when it ends. So a test or benchmark that makes its files under a
# path it names itself ("/tmp/..."), instead of in the folder it was given
# (odl::test::MakePrivateFolder, tests/support/PrivateUserFolders.h), fails
# here; in a real run such files stay behind when the program aborts.
#
#   tests/scripts/temporary_folder_check.sh PROGRAM [ARGS...]
#
# The program runs in that folder, so what it writes at a relative path
# (a test going on without the folder it failed to make) is seen too; paths
# among its arguments are to be absolute.
#
# /tmp is made read-only in a mount namespace of the program's own, entered
# as the user (unshare and setpriv, util-linux); the program runs without the
# namespace's capabilities. Where the system allows no such namespace, the
# check says why and exits 77 (skipped).
set -euo pipefail
if [ $# -eq 0 ]; then
  echo "usage: $0 PROGRAM [ARGS...]" >&2
  exit 2
fi
program=$(realpath "$1")
shift
# Everything the check and the program write is inside the check's own folder
# ($work): it stops when that cannot be made or written
# (tests/scripts/work_folder.sh).
# shellcheck source=tests/scripts/work_folder.sh
. "$(dirname "$0")/work_folder.sh"
make_work_folder temporary_folder_check.sh
# What the program sees as /tmp: nothing but the folder it is given.
mkdir -p "$work/tmp/given" "$work/given"

skip() {
  printf '%s: Skipped\n%s\n' "$0" "$1"
  exit 77
}
case $program in
/tmp/*) skip "$program lies under /tmp, which the check replaces" ;;
esac

if ! refusal=$(unshare --map-current-user --keep-caps --mount true 2>&1); then
  skip "a read-only /tmp needs a mount namespace of the user's own, which this system refuses: $refusal"
fi
# In the namespace: its own /tmp, then the program without the namespace's
# capabilities (exit status 77 when the mounts are refused).
# shellcheck disable=SC2016 # expanded by the namespace's shell
setup='
work=$1
shift
if ! mount --bind "$work/given" "$work/tmp/given" || ! mount --rbind "$work/tmp" /tmp ||
  ! mount -o remount,bind,ro /tmp; then
  exit 77
fi
export TMPDIR=/tmp/given TEMP=/tmp/given TMP=/tmp/given TEST_TMPDIR=/tmp/given
cd /tmp/given
exec setpriv --inh-caps=-all --ambient-caps=-all "$@"
'
status=0
unshare --map-current-user --keep-caps --mount bash -c "$setup" bash "$work" "$program" "$@" || status=$?
if [ $status -eq 77 ]; then
  skip "the mount namespace refused to make /tmp read-only"
elif [ $status -ne 0 ]; then
  echo "$(basename "$program") failed (exit status $status) with /tmp read-only and TMPDIR a folder of its own"
  exit 1
fi
left=$(cd "$work/given" && find . -mindepth 1 | sort)
if [ -n "$left" ]; then
  echo "$(basename "$program") left $(printf '%s\n' "$left" | wc -l) entries in the temporary folder it was given:"
  printf '%s\n' "$left" | head -n 20
  exit 1
fi
echo "$(basename "$program") wrote nothing under /tmp and left its temporary folder empty."
