#!/usr/bin/env bash
# Runs a command in private folders, as every test program's own main does
# (tests/support/PrivateUserFolders.h): a fresh home (HOME) with its XDG
# folders, a runtime folder and a temporary folder, all inside one new folder
# under $TMPDIR (else /tmp) that is removed when the command ends. The
# command's exit status is passed on.
#
#   tests/scripts/private_home.sh node tests/browser/pageCheck.mjs ...
#
# For the page's checks: node, chromium and ondrel-pagehost write settings,
# caches and the extracted page into the home they are given.
set -euo pipefail
if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi
base=${TMPDIR:-/tmp}
[[ $base == /* ]] || base=/tmp
# A short name: sockets made under it must fit a socket address (108 bytes).
dir=$(mktemp -d "$base/odl-XXXXXX")
# A test may leave a folder read-only; the owner may always empty it.
trap 'chmod -R u+rwX "$dir" 2>/dev/null || true; rm -rf "$dir"' EXIT
mkdir -p "$dir/home/.config" "$dir/run" "$dir/tmp"
chmod 700 "$dir/run"
# Others may pass through to the temporary folder (not list it), as through
# /tmp: tests that drop to another user write there.
chmod 711 "$dir" "$dir/tmp"
# A full temporary folder stops it here, with the folder named.
# shellcheck disable=SC2016 # $HOME is for the reader of user-dirs.dirs
if ! printf 'XDG_DOCUMENTS_DIR="$HOME/Documents"\n' 2>/dev/null >"$dir/home/.config/user-dirs.dirs"; then
  echo "private_home.sh: cannot write into its folder $dir (is $base full?)" >&2
  exit 1
fi
export HOME="$dir/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export XDG_STATE_HOME="$HOME/.local/state" XDG_RUNTIME_DIR="$dir/run"
export TMPDIR="$dir/tmp" TEMP="$dir/tmp" TMP="$dir/tmp" TEST_TMPDIR="$dir/tmp"
status=0
"$@" || status=$?
exit $status
