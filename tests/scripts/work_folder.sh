# shellcheck shell=bash
# Sourced by the script tests and test tools (bash, with set -e):
#
#   make_work_folder NAME
#
# makes the caller's own folder in its temporary folder ($TMPDIR, else /tmp)
# and leaves its path in $work; everything the caller writes goes inside it.
# When the folder cannot be made or nothing can be written into it (the
# temporary folder missing, read-only or full), the caller stops at once with
# a message naming the folder, having written and deleted nothing elsewhere.
#
# The folder is removed when the caller ends (the EXIT trap; what a test
# leaves read-only is made writable again first: the owner may always empty
# it).
make_work_folder() {
  local name=$1
  if ! work=$(mktemp -d) || [ -z "$work" ]; then
    echo "$name: cannot make a folder of its own in ${TMPDIR:-/tmp}" >&2
    exit 1
  fi
  trap 'chmod -R u+rwX "${work:?}" 2>/dev/null || true; rm -rf "${work:?}"' EXIT
  if ! echo written 2>/dev/null >"$work/.written" || ! rm "$work/.written"; then
    echo "$name: cannot write into its folder $work (is ${TMPDIR:-/tmp} full?)" >&2
    exit 1
  fi
}
