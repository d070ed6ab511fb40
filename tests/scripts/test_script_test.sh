#!/usr/bin/env bash
# Runs scripts/test.sh in a copy of the tree whose build tools (cmake, ctest,
# npm, node, python3) and setup script are stand-ins that log their calls and
# fail on request, and checks what the test command says about its stages:
# - each stage is named as it starts;
# - at the end one line per stage says passed, failed or not run, with a time;
# - after a failing stage the later ones do not run, and the command fails;
# - a stage stops at its first failing command.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

repo="$work/repo"
mkdir -p "$repo/scripts" "$repo/editor/page" "$repo/build/release" "$repo/build/asan" "$work/bin"
cp "$root/scripts/test.sh" "$repo/scripts/test.sh"
printf '#!%s\necho "setup $*" >>"%s/calls"\n' "$BASH" "$work" >"$repo/scripts/setup.sh"
for tool in cmake ctest npm node python3; do
  cat >"$work/bin/$tool" <<FAKE
#!$BASH
echo "$tool \$*" >>"$work/calls"
if [ -n "\${FAIL_ON:-}" ] && [[ "$tool \$*" =~ \$FAIL_ON ]]; then echo "$tool failed on purpose"; exit 1; fi
exit 0
FAKE
  chmod +x "$work/bin/$tool"
done

# The ThreadSanitizer programs the script runs by path.
for program in $(grep -o 'build/tsan/tests/[A-Za-z0-9_]*' "$repo/scripts/test.sh" | sort -u); do
  mkdir -p "$repo/$(dirname "$program")"
  printf '#!%s\necho "%s $*" >>"%s/calls"\n' "$BASH" "$(basename "$program")" "$work" >"$repo/$program"
  chmod +x "$repo/$program"
done

# run_tests [FAIL_ON]: the test command with a stand-in failing where the
# regular expression matches "program arguments".
run_tests() {
  rm -f "$work/calls"
  FAIL_ON=${1:-} PATH="$work/bin:/usr/bin:/bin" "$BASH" "$repo/scripts/test.sh" >"$work/out" 2>&1
}

check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; cat "$work/out"; failures=$((failures + 1)); fi
}

summary_line() { # RESULT STAGE-NAME-START
  sed -n '/^== Summary/,$p' "$work/out" | grep -E "^$1 +([0-9]+:[0-9]{2})? +$2"
}

# 1. Everything passes.
run_tests
status=$?
check "all stages passing: success" '[ $status -eq 0 ]'
check "each stage is named as it starts" 'grep -q "^== Release build$" "$work/out" && grep -q "^== ThreadSanitizer build$" "$work/out"'
started=$(($(grep -c "^== " "$work/out") - 1)) # without "== Summary"
check "every stage is summarised as passed with its time" \
  '[ $started -gt 1 ] && [ "$(sed -n "/^== Summary/,\$p" "$work/out" | grep -cE "^passed +[0-9]+:[0-9]{2}  ")" -eq $started ]'
check "the summary ends with the verdict" '[ "$(tail -n 1 "$work/out")" = "All tests passed." ]'

# 2. The AddressSanitizer build fails: the later stages do not run.
run_tests 'cmake --build .*/build/asan'
status=$?
check "a failing stage fails the command" '[ $status -ne 0 ]'
check "the stages before it passed" 'summary_line passed "Release tests" && summary_line passed "Editor page end to end"'
check "the failing stage is named" 'summary_line failed "AddressSanitizer \+ UBSan build" && grep -q "^Failed: AddressSanitizer + UBSan build" "$work/out"'
check "the later stages are listed as not run" \
  'summary_line "not run" "AddressSanitizer \+ UBSan tests" && summary_line "not run" "ThreadSanitizer build" && summary_line "not run" "ThreadSanitizer:"'
check "nothing runs after the failure" '! grep -q "build/tsan" "$work/calls" && ! grep -q "^ctest" <(grep -A100 "build/asan" "$work/calls")'

# 3. A stage stops at its first failing command.
run_tests '^npm test'
status=$?
check "a failing command fails its stage" 'summary_line failed "Editor page: unit tests"'
check "the stage's next command does not run" '! grep -q "pageCheck" "$work/calls"'

[ $failures -eq 0 ]
