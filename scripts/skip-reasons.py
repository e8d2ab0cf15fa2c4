# Copies ctest's summary from standard input to standard output, with the
# reason after each skipped test, from that test's output in the JUnit file
# ctest wrote (argument 1): the line after GoogleTest's "file:line: Skipped",
# or a script's "SKIP: ..." line. Used by scripts/test.
import re
import sys
import xml.etree.ElementTree as tree


def reasons(results):
    found = {}
    try:
        cases = tree.parse(results).iter("testcase")
    except (OSError, tree.ParseError):
        return found
    for case in cases:
        lines = (case.findtext("system-out") or "").splitlines()
        for at, line in enumerate(lines):
            if line.endswith(": Skipped") and at + 1 < len(lines) and lines[at + 1].strip():
                found[case.get("name")] = lines[at + 1].strip()
                break
            if line.startswith("SKIP: "):
                found[case.get("name")] = line[len("SKIP: "):].strip()
                break
    return found


why = reasons(sys.argv[1])
for line in sys.stdin:
    skipped = re.match(r"(\s*\d+ - (.*)) \(Skipped\)$", line.rstrip("\n"))
    if skipped and skipped.group(2) in why:
        line = "%s (Skipped: %s)\n" % (skipped.group(1), why[skipped.group(2)])
    sys.stdout.write(line)
