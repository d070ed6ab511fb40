#!/usr/bin/env python3
"""Lists the tests that were skipped, and why, for the test command's summary.

    python3 tests/scripts/list_skipped_tests.py LABEL REPORT...

Each REPORT is ctest's JUnit report (`ctest --output-junit FILE`) or a report
that a test program wrote itself (`--gtest_output=xml:...`); reports that do
not exist are passed over. Prints one line per skipped test:

    LABEL: Suite.Test: the reason the test gave (GTEST_SKIP() << "...")

A test that ctest did not run for another reason (a missing program, a
disabled test) is listed with ctest's own words.
"""

import sys
import xml.etree.ElementTree as ET

SKIP_MARK = ": Skipped"


def reason_in_output(output):
    """The text after gtest's "file:line: Skipped" line, up to "[  SKIPPED ]"."""
    lines = output.splitlines()
    for i, line in enumerate(lines):
        if line.endswith(SKIP_MARK) and not line.startswith("["):
            reason = []
            for rest in lines[i + 1 :]:
                if rest.startswith("[  SKIPPED ]"):
                    break
                reason.append(rest.strip())
            return " ".join(r for r in reason if r) or "no reason given"
    return None


def skipped_tests(path):
    try:
        root = ET.parse(path).getroot()
    except FileNotFoundError:
        return []
    found = []
    for case in root.iter("testcase"):
        skipped = case.find("skipped")
        if skipped is None and case.get("status") not in ("notrun", "disabled"):
            continue
        name = case.get("name", "")
        output = case.findtext("system-out") or ""
        message = skipped.get("message", "") if skipped is not None else ""
        if case.get("result") == "skipped" and case.get("classname"):
            # A test program's own report: "Suite" and "Test" apart, the
            # message is "file:line" and the reason on the next lines.
            name = case.get("classname") + "." + name
            reason = " ".join(line.strip() for line in message.splitlines()[1:] if line.strip())
        else:
            reason = reason_in_output(output)
        if not reason:
            reason = message or case.get("status", "not run")
        found.append((name, reason))
    return found


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    label = argv[1]
    for path in argv[2:]:
        for name, reason in skipped_tests(path):
            print(f"{label}: {name}: {reason}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
