#!/usr/bin/env python3
"""Fails a CI pass in which a test was skipped for a reason scripts/allowed-skips.txt
does not allow for that pass: in CI a missing product or tool is a failure, not a skip.

    check-skips.py JUNIT.xml root|user

JUNIT.xml is what `ctest --output-junit` wrote; the second argument names the pass.
"""
import os
import re
import sys
import xml.etree.ElementTree as ET


def allowed_skips(path):
    allowed = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            parts = line.split("\t")
            if len(parts) != 3:
                sys.exit(f"check-skips.py: {path}: not three tab-separated fields: {line!r}")
            allowed.append(tuple(parts))
    return allowed


def skip_reason(output):
    # GoogleTest prints "<file>:<line>: Skipped" and the reason on the lines after it.
    m = re.search(r": Skipped\n(.*?)\n\[  SKIPPED \]", output, re.S)
    return m.group(1).strip() if m else ""


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("root", "user"):
        sys.exit(__doc__)
    junit, who = sys.argv[1], sys.argv[2]
    allowed = allowed_skips(os.path.join(os.path.dirname(os.path.abspath(__file__)), "allowed-skips.txt"))
    bad = []
    skipped = 0
    for case in ET.parse(junit).getroot().iter("testcase"):
        if case.find("skipped") is None and case.get("status") not in ("notrun", "skipped", "disabled"):
            continue
        skipped += 1
        name = case.get("name", "")
        out = case.find("system-out")
        reason = skip_reason(out.text if out is not None and out.text else "")
        if not any(name == n and who == w and r in reason for n, w, r in allowed):
            bad.append(f"  {name}: {reason or '(no reason given)'}")
    if bad:
        print(f"check-skips.py: {len(bad)} test(s) skipped in the {who} pass where CI must run them"
              " (scripts/allowed-skips.txt lists the allowed skips):")
        print("\n".join(bad))
        return 1
    print(f"check-skips.py: {skipped} test(s) skipped in the {who} pass, each allowed there")
    return 0


if __name__ == "__main__":
    sys.exit(main())
