#!/usr/bin/env bash
# Runs scripts/setup.sh against stand-ins for dpkg-query, apt-get, sudo, node
# and npm (the only programs on its PATH besides a few basic tools) and checks what it asks apt to do and what it prints:
# - a plan in which apt would remove a package is refused, nothing installed;
# - a plan without removals is installed, waiting for apt's lock; the
#   packages it would upgrade are named; apt's own output stays out of sight;
# - apt failing: setup fails and shows apt's output;
# - nothing missing: apt is not called at all;
# - a Node.js older than the page's tools need, or no npm: setup fails and
#   says what to install.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# Everything this test writes is inside its own folder ($work): it stops when
# that cannot be made or written (tests/scripts/work_folder.sh).
# shellcheck source=tests/scripts/work_folder.sh
. "$root/tests/scripts/work_folder.sh"
make_work_folder setup_script_test.sh
failures=0

# make_fakes PLAN INSTALLED [NODE_VERSION [INSTALL_FAILS [NPM]]]
make_fakes() {
  local plan=$1 installed=$2 node=${3:-v20.19.0} fails=${4:-no} npm=${5:-yes}
  rm -rf "${work:?}/bin"
  mkdir -p "$work/bin"
  cat >"$work/bin/dpkg-query" <<FAKE
#!$BASH
# -W -f FORMAT PACKAGE...: one line per installed package.
[ "$installed" = all ] || exit 1
shift 2
for p in "\$@"; do echo "\$p install ok installed"; done
FAKE
  cat >"$work/bin/apt-get" <<FAKE
#!$BASH
echo "\$*" >>"$work/apt-calls"
for a in "\$@"; do
  if [ "\$a" = -s ]; then printf '%b' "$plan"; exit 0; fi
  if [ "\$a" = install ]; then
    echo "Selecting previously unselected package cmake."
    echo "Setting up cmake (3.25.1-1) ..."
    if [ "$fails" = yes ]; then echo "E: Sub-process /usr/bin/dpkg returned an error code (1)"; exit 100; fi
  fi
done
FAKE
  cat >"$work/bin/node" <<FAKE
#!$BASH
echo "$node"
FAKE
  chmod +x "$work/bin/dpkg-query" "$work/bin/apt-get" "$work/bin/node"
  if [ "$npm" = yes ]; then
    printf '#!%s\necho 10.8.2\n' "$BASH" >"$work/bin/npm"
    chmod +x "$work/bin/npm"
  fi
  # sudo (when the test does not run as root) runs the stand-ins too.
  printf '#!%s\nexec "$@"\n' "$BASH" >"$work/bin/sudo"
  chmod +x "$work/bin/sudo"
  # The few tools the script uses besides: nothing else is on its PATH, so
  # neither the machine's apt nor its npm can be reached.
  local tool
  for tool in awk cat grep id mktemp rm wc; do
    ln -s "$(command -v "$tool")" "$work/bin/$tool"
  done
  rm -f "$work/apt-calls"
}

# run_setup: setup.sh with the stand-ins; its exit status in $status.
run_setup() {
  if PATH="$work/bin" TMPDIR="$work" "$BASH" "$root/scripts/setup.sh" >"$work/out" 2>&1; then status=0; else status=$?; fi
}

check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; cat "$work/out"; failures=$((failures + 1)); fi
}

# 1. apt would remove JACK 2's library: refused with the package named.
make_fakes 'Inst libjack-dev (1:0.126.0-2 Debian:12)\nRemv libjack-jackd2-0 [1.9.21~dfsg-3]\n' none
run_setup
check "a plan that removes a package fails" '[ $status -ne 0 ]'
check "the refusal names the package" 'grep -q "libjack-jackd2-0" "$work/out"'
check "nothing is installed" '! grep -v -- " -s " "$work/apt-calls" | grep -q " install "'

# 2. No removals: installed, waiting for the lock; the upgrade named, apt's
# own lines not shown.
make_fakes 'Inst cmake (3.25.1-1 Debian:12)\nInst libglib2.0-0 [2.74.6-2] (2.74.6-2+deb12u7 Debian:12)\n' none
run_setup
check "a plan without removals succeeds" '[ $status -eq 0 ]'
check "the install runs" 'grep -v -- " -s " "$work/apt-calls" | grep -q " install "'
check "apt waits for its lock" 'grep -v update "$work/apt-calls" | grep -q "DPkg::Lock::Timeout=600"'
check "the upgrade is named" 'grep -q "upgrades.*libglib2.0-0" "$work/out"'
check "the new packages are counted apart from the upgrade" 'grep -q "installs 1 packages" "$work/out"'
check "apt's own output is not shown" '! grep -q "Selecting previously unselected" "$work/out"'

# 3. apt fails: setup fails and shows what apt said.
make_fakes 'Inst cmake (3.25.1-1 Debian:12)\n' none v20.19.0 yes
run_setup
check "a failing apt fails setup" '[ $status -ne 0 ]'
check "apt's output is shown when it fails" 'grep -q "returned an error code" "$work/out"'

# 4. Everything present: apt is not asked.
make_fakes '' all
run_setup
check "nothing missing: success" '[ $status -eq 0 ]'
check "nothing missing: apt not called" '[ ! -e "$work/apt-calls" ]'

# 5. Debian 12's own Node.js (18), or no npm: setup says what is needed.
make_fakes '' all v18.19.0
run_setup
check "Node.js 18 fails setup" '[ $status -ne 0 ]'
check "the message names the Node.js needed" 'grep -q "Node.js 20.19 or later" "$work/out"'
make_fakes '' all v20.18.3
run_setup
check "Node.js 20.18 fails setup" '[ $status -ne 0 ]'
make_fakes '' all v22.12.0 no no
run_setup
check "no npm fails setup" '[ $status -ne 0 ] && grep -q "no npm" "$work/out"'

[ $failures -eq 0 ]
