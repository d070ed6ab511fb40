#!/usr/bin/env python3
"""Checks that every test of a build can be named and re-run on its own.

    python3 tests/scripts/check_test_names.py BUILD_DIR
    python3 tests/scripts/check_test_names.py --names FILE   (one name a line)

A test's name is what `ctest -R` and `--gtest_filter` take, so it must be a
plain gtest name (letters, digits and underscores, joined by "/" and one "."),
unique, and the same at every run. A case of a parameter table without a name
generator is called by its index (0, 1, 2 ...), which says nothing about the
case; a printed parameter in a name ("16-byte object <30-91 ...>", an address)
changes from build to build. Typed suites keep CMake's name with the type in
angle brackets ("Suite.Test<ns::Type>").

Exits 1 and lists the offending names when any is found.
"""

import re
import subprocess
import sys
from collections import defaultdict

PLAIN = re.compile(r"^[A-Za-z0-9_]+(/[A-Za-z0-9_]+)?\.[A-Za-z0-9_]+(/[A-Za-z0-9_]+)?$")
TYPED = re.compile(r"^[A-Za-z0-9_]+(/[A-Za-z0-9_]+)?\.[A-Za-z0-9_]+<[A-Za-z0-9_:<>,]+>$")
ADDRESS = re.compile(r"0x[0-9A-Fa-f]{6,}")


def ctest_names(build_dir):
    out = subprocess.run(["ctest", "-N"], cwd=build_dir, check=True, capture_output=True, text=True).stdout
    names = []
    for line in out.splitlines():
        m = re.match(r"^\s*Test\s+#\d+: (.*)$", line)
        if m:
            names.append(m.group(1))
    return names


def problems(names):
    found = []
    seen = set()
    for name in names:
        if name in seen:
            found.append((name, "appears twice"))
        seen.add(name)
        if not (PLAIN.match(name) or TYPED.match(name)):
            found.append((name, "is not a plain gtest name (a printed parameter?)"))
        elif ADDRESS.search(name):
            found.append((name, "holds an address"))

    # The cases of one test named 0, 1, ... n-1: a table without a name generator.
    cases = defaultdict(list)
    for name in names:
        m = re.match(r"^(.*\.[A-Za-z0-9_]+)/([A-Za-z0-9_]+)$", name)
        if m:
            cases[m.group(1)].append(m.group(2))
    for test, labels in cases.items():
        if all(label.isdigit() for label in labels) and sorted(int(l) for l in labels) == list(range(len(labels))):
            found.append((test + "/" + labels[0], "is numbered, not named: give its table a name generator"))
    return found


def main(argv):
    if len(argv) == 3 and argv[1] == "--names":
        with open(argv[2], encoding="utf-8") as f:
            names = [line.rstrip("\n") for line in f if line.strip()]
    elif len(argv) == 2:
        names = ctest_names(argv[1])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    found = problems(names)
    for name, why in found:
        print(f"test name: '{name}' {why}")
    if found:
        print("these tests cannot be named and re-run on their own (ctest -R, --gtest_filter)")
        return 1
    print("every test name is unique and plain")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
