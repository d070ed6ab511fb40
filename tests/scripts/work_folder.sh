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
# The folder is removed when the caller ends, however it ends. An ordinary end
# (an exit, an error, SIGINT or SIGTERM) runs the EXIT trap. ctest stops a test
# at its time limit otherwise: it stops the test's process and every
# descendant of it (SIGSTOP) and kills them (SIGKILL), and no trap runs. So a
# remover that has left that tree (setsid -f: a session of its own, its parent
# gone at once) waits for the end of a pipe whose writing end only the caller
# and what it started hold, and removes the folder once all of them have ended.
# (What a test leaves read-only is made writable again first: the owner may
# always empty it.)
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
  # shellcheck disable=SC2016,SC2034 # expanded by the remover's shell; the
  # pipe is held open, never written
  exec {work_folder_pipe}> >(cd / && exec setsid -f bash -c \
    'cat >/dev/null; chmod -R u+rwX "$1" 2>/dev/null; rm -rf "${1:?}"' remover "$work" >/dev/null 2>&1)
}
