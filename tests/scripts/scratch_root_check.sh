#!/usr/bin/env bash
# Runs the script tests and the test tools with a temporary folder they cannot
# use, TMPDIR naming a folder that does not exist, then one on a read-only
# mount, then one on a full file system, and checks that each of them stops:
# it exits with a failure (not 0, not 77 for "skipped"), its message names
# that folder, and it wrote and deleted nothing (every entry of the writable
# parts of the root it runs in, and of the full folder, is the same before
# and after, down to a folder's modification time).
#
#   tests/scripts/scratch_root_check.sh [--row NAME] [TEST_PROGRAM...]
#
# Test programs given are checked the same way (their private folders:
# tests/support/PrivateUserFolders.h). Each script test, tool and program is
# a row, named in the table below (a program by its file name); --row checks
# that row alone (tests/CMakeLists.txt makes each row a test of its own).
#
# A script that went on without its folder would write and delete at the
# root ("$work/bin" being "/bin"), so each runs in a scratch root of its own:
# a tmpfs in a mount namespace of this check's own (in a user namespace too
# when the check does not run as root), holding the machine's /usr and /etc
# and this repository bound read-only, the machine's links (/bin -> usr/bin),
# its /dev/null, /dev/zero and random devices, and writable /tmp, /home and
# /root with files of other programs in them. Where the system allows no
# such namespace, the check says why and exits 77 (skipped).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

# The script tests and tools, each a row "NAME: COMMAND", the command run from
# the scratch root's "/": an interpreter, then a path in the repository, then
# arguments.
tools=(
  "SetupScriptTest: bash tests/scripts/setup_script_test.sh"
  "TestScriptTest: bash tests/scripts/test_script_test.sh PassesAndSummarisesEveryStage"
  "PresetDemoScriptTest: bash tests/scripts/render_preset_demo_test.sh"
  "WorkFolderTest: bash tests/scripts/work_folder_test.sh"
  "GroupGTestsTest: bash tests/scripts/group_gtests_test.sh"
  "PrivateHome: bash tests/scripts/private_home.sh /usr/bin/true"
  "TemporaryFolderCheck: bash tests/scripts/temporary_folder_check.sh /usr/bin/true"
  "DumpMidiCheck: /usr/bin/python3 tests/scripts/check_dump_midi.py /usr/bin/true"
)
# The temporary folders they are given: one that does not exist, one on a
# read-only mount (as root, a folder's permissions would not stop a write),
# and one on a small file system that a file of another program fills: a
# folder can be made there, but nothing written into it.
missing=/tmp/odl-missing
read_only=/tmp/odl-read-only
full=/tmp/odl-full

# make_root DIR: a scratch root at DIR, a tmpfs of its own. Exits 77 when a
# mount or the chroot is refused, 1 when what is to be read-only is not.
make_root() {
  local scratch=$1 entry program
  mkdir "$scratch"
  mount -t tmpfs -o mode=755 odl-scratch-root "$scratch" || exit 77
  # bind_read_only PATH: the machine's PATH at the same place, read-only
  # (without its submounts).
  bind_read_only() {
    local inside="$scratch$1"
    if [ -d "$1" ]; then mkdir -p "$inside"; else touch "$inside"; fi
    { mount --bind "$1" "$inside" && mount -o remount,bind,ro "$inside"; } || exit 77
    if [ -w "$inside" ] && [ ! -c "$inside" ]; then
      echo "$0: $1 is still writable in the scratch root; nothing runs there" >&2
      exit 1
    fi
  }
  for entry in /*; do
    if [ -L "$entry" ]; then
      ln -s "$(readlink "$entry")" "$scratch$entry"
    fi
  done
  for entry in /usr /etc /bin /sbin /lib /lib32 /lib64 /libx32; do
    if [ -d "$entry" ] && [ ! -L "$entry" ]; then
      bind_read_only "$entry"
    fi
  done
  bind_read_only "$root"
  for program in "${programs[@]}"; do
    case $program in
    "$root"/*) ;;
    *) bind_read_only "$(dirname "$program")" ;;
    esac
  done
  mkdir "$scratch/dev"
  for entry in null zero full random urandom; do
    bind_read_only "/dev/$entry"
  done
  # What a script that writes or deletes at the root would reach.
  mkdir -p "$scratch/tmp/.X11-unix" "$scratch/tmp/other-program" "$scratch/home/user" "$scratch/root"
  chmod 1777 "$scratch/tmp"
  chmod 700 "$scratch/root"
  echo socket >"$scratch/tmp/.X11-unix/X0"
  echo "another program's file" >"$scratch/tmp/other-program/state"
  echo "a user's file" >"$scratch/home/user/notes"
  echo "root's file" >"$scratch/root/.profile"
  mkdir "$scratch$read_only"
  mount -t tmpfs -o ro,mode=1777 odl-read-only "$scratch$read_only" || exit 77
  if [ -w "$scratch$read_only" ]; then
    echo "$0: the read-only temporary folder is writable; nothing runs there" >&2
    exit 1
  fi
  mkdir "$scratch$full"
  mount -t tmpfs -o size=64k,mode=1777 odl-full "$scratch$full" || exit 77
  # dd stops when the file system is full.
  dd if=/dev/zero of="$scratch$full/another-program" bs=4k 2>/dev/null || true
  if echo written 2>/dev/null >"$scratch$full/written"; then
    echo "$0: the full temporary folder takes a write; nothing runs there" >&2
    exit 1
  fi
  rm -f "$scratch$full/written"
  chroot "$scratch" /usr/bin/true || exit 77
}

# listing DIR: every entry of the file system of the scratch root at DIR:
# its path, type, mode, size, modification time and link target; of a mount
# in it (the machine's folders, the devices, the read-only folder), the path.
listing() {
  local device
  device=$(stat -c %d "$1")
  (cd "$1" && find . -xdev -printf '%D\t%y\t%m\t%s\t%T@\t%p\t%l\n') |
    awk -F'\t' -v OFS='\t' -v device="$device" \
      '$1 != device { print $6, "(a mount)"; next } { print $6, $2, $3, $4, $5, $7 }' |
    sort
}

# full_listing DIR: every entry of the full folder of the scratch root at DIR
# (what the check's own file is, and whatever a tool left there).
full_listing() {
  (cd "$1$full" && find . -mindepth 1 -printf '%y\t%m\t%s\t%T@\t%p\n') | sort
}

# check LABEL TMPDIR COMMAND...: runs COMMAND in a scratch root of its own
# with TMPDIR, and says "ok: LABEL" or what went wrong.
failures=0
cases=0
check() {
  local label=$1 tmpdir=$2
  shift 2
  cases=$((cases + 1))
  local scratch="$base/$cases" before after out status=0 problems=() changes
  make_root "$scratch"
  before=$(listing "$scratch")$'\n'$(full_listing "$scratch")
  out=$(timeout --kill-after=10 300 chroot "$scratch" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 \
    TMPDIR="$tmpdir" "$@" 2>&1 </dev/null) || status=$?
  after=$(listing "$scratch")$'\n'$(full_listing "$scratch")
  if [ $status -eq 0 ] || [ $status -eq 77 ]; then
    problems+=("it exited with status $status instead of failing")
  elif [ $status -eq 124 ] || [ $status -eq 137 ]; then
    problems+=("it did not stop within 300 s")
  fi
  if ! grep -qF -- "$tmpdir" <<<"$out"; then
    problems+=("its message does not name $tmpdir")
  fi
  if [ "$before" != "$after" ]; then
    changes=$(diff <(printf '%s\n' "$before") <(printf '%s\n' "$after") | sed -n 's/^</-/p; s/^>/+/p' | head -n 20) ||
      true
    problems+=("it changed the root outside its own folder (- before, + after):"$'\n'"$changes")
  fi
  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok: $label"
  else
    echo "FAILED: $label:"
    printf '%s\n' "${problems[@]}" | sed 's/^/  /'
    echo "  its output:"
    printf '%s\n' "$out" | head -n 20 | sed 's/^/    /'
    failures=$((failures + 1))
  fi
}

# In the namespace (the check runs itself again there): every case of the
# row ROW (of every row when it is empty) in a scratch root of its own under
# the tmpfs at BASE.
if [ "${1:-}" = --in-namespace ]; then
  base=$2
  row=$3
  shift 3
  programs=("$@")
  export PATH="/usr/sbin:/usr/bin:/sbin:/bin:$PATH"
  mount -t tmpfs -o mode=755 odl-scratch "$base" || exit 77
  for tmpdir in "$missing" "$read_only" "$full"; do
    case $tmpdir in
    "$missing") what="a temporary folder that does not exist" ;;
    "$read_only") what="a read-only temporary folder" ;;
    *) what="a full temporary folder" ;;
    esac
    for line in "${tools[@]}"; do
      [ -z "$row" ] || [ "${line%%: *}" = "$row" ] || continue
      read -r -a command <<<"${line#*: }"
      command[1]="$root/${command[1]}"
      check "$(basename "${command[1]}") with $what" "$tmpdir" "${command[@]}"
    done
    for program in "${programs[@]}"; do
      [ -z "$row" ] || [ "$(basename "$program")" = "$row" ] || continue
      check "$(basename "$program") with $what" "$tmpdir" "$program"
    done
  done
  if [ $cases -eq 0 ]; then
    echo "$0: no row named $row" >&2
    exit 2
  fi
  [ $failures -eq 0 ]
  exit
fi

skip() {
  printf '%s: Skipped\n%s\n' "$0" "$1"
  exit 77
}

row=""
if [ "${1:-}" = --row ]; then
  row=${2:?"$0: --row needs a row's name"}
  shift 2
fi
programs=()
for program in "$@"; do
  programs+=("$(realpath "$program")")
done

if [ "$(id -u)" -eq 0 ]; then
  namespace=(unshare --mount --propagation private)
else
  namespace=(unshare --map-root-user --mount --propagation private)
fi
if ! refusal=$("${namespace[@]}" true 2>&1); then
  skip "a scratch root needs a mount namespace of the check's own, which this system refuses: $refusal"
fi

# The scratch roots' mount point. They live in the namespace's tmpfs:
# nothing is ever written into this folder, and rmdir removes it only when
# it is empty.
if ! base=$(mktemp -d) || [ -z "$base" ]; then
  echo "$0: cannot make a folder of its own in ${TMPDIR:-/tmp}" >&2
  exit 1
fi
trap 'rmdir "$base"' EXIT
# Killed at ctest's time limit (the whole process tree at once: no trap
# runs), the check leaves the folder to a remover outside that tree
# (tests/scripts/work_folder.sh).
# shellcheck disable=SC2016,SC2034 # expanded by the remover's shell; the pipe
# is held open, never written
exec {base_pipe}> >(cd / && exec setsid -f bash -c 'cat >/dev/null; rmdir "$1"' remover "$base" >/dev/null 2>&1)
status=0
"${namespace[@]}" bash "$0" --in-namespace "$base" "$row" "${programs[@]}" || status=$?
if [ $status -eq 77 ]; then
  skip "the namespace refused to build a scratch root (a mount or the chroot)"
fi
exit $status
