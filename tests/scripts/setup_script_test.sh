#!/usr/bin/env bash
# Runs scripts/setup.sh against stand-ins for dpkg-query and apt-get (first on
# PATH) and checks what it asks apt to do:
# - a plan in which apt would remove a package is refused, nothing installed;
# - a plan without removals is installed, waiting for apt's lock;
# - nothing missing: apt is not called at all.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

make_fakes() {
  local plan=$1 installed=$2
  mkdir -p "$work/bin"
  cat >"$work/bin/dpkg-query" <<FAKE
#!/usr/bin/env bash
if [ "$installed" = all ]; then echo "install ok installed"; else exit 1; fi
FAKE
  cat >"$work/bin/apt-get" <<FAKE
#!/usr/bin/env bash
echo "\$*" >>"$work/apt-calls"
for a in "\$@"; do
  if [ "\$a" = -s ]; then printf '%b' "$plan"; exit 0; fi
done
FAKE
  chmod +x "$work/bin/dpkg-query" "$work/bin/apt-get"
  rm -f "$work/apt-calls"
}

run_setup() {
  PATH="$work/bin:$PATH" bash "$root/scripts/setup.sh" >"$work/out" 2>&1
}

check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; cat "$work/out"; failures=$((failures + 1)); fi
}

# 1. apt would remove JACK 2's library: refused with the package named.
make_fakes 'Inst libjack-dev (1:0.126.0-2 Debian:12)\nRemv libjack-jackd2-0 [1.9.21~dfsg-3]\n' none
run_setup
status=$?
check "a plan that removes a package fails" '[ $status -ne 0 ]'
check "the refusal names the package" 'grep -q "libjack-jackd2-0" "$work/out"'
check "nothing is installed" '! grep -v -- " -s " "$work/apt-calls" | grep -q " install "'

# 2. No removals: installed, waiting for the lock.
make_fakes 'Inst cmake (3.25.1-1 Debian:12)\n' none
run_setup
status=$?
check "a plan without removals succeeds" '[ $status -eq 0 ]'
check "the install runs" 'grep -v -- " -s " "$work/apt-calls" | grep -q " install "'
check "apt waits for its lock" 'grep -v update "$work/apt-calls" | grep -q "DPkg::Lock::Timeout=600"'

# 3. Everything present: apt is not asked.
make_fakes '' all
run_setup
status=$?
check "nothing missing: success" '[ $status -eq 0 ]'
check "nothing missing: apt not called" '[ ! -e "$work/apt-calls" ]'

[ $failures -eq 0 ]
