#!/usr/bin/env bash
# The skip check of CI's passes: a skip allowed for the pass and with its reason passes;
# an unlisted skip, a listed one in the other pass and a listed test skipped for another
# reason (a missing tool) fail.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# A ctest JUnit report with one passed test and one skipped with `reason`.
report() {
  local name=$1 reason=$2
  cat > "$work/junit.xml" <<X
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="Linux" tests="2" failures="0" disabled="0" skipped="1">
	<testcase name="Other.Passes" classname="Other.Passes" time="0.1" status="run">
		<system-out>[  PASSED  ] 1 test.</system-out>
	</testcase>
	<testcase name="$name" classname="$name" time="0.01" status="notrun">
		<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
		<system-out>[ RUN      ] $name
../tests/x/XTest.cpp:12: Skipped
$reason
[  SKIPPED ] $name (0 ms)
</system-out>
	</testcase>
</testsuite>
X
}
check() { python3 "$root/scripts/check-skips.py" "$work/junit.xml" "$1" > "$work/out" 2>&1; }

report WorkingCopy.AFileThatCannotBeReadFailsTheCopy "root reads every file"
check root || fail "an allowed skip of the root pass failed it: $(cat "$work/out")"
check user && fail "a skip allowed only to root passed the ordinary user's pass"
grep -q 'WorkingCopy.AFileThatCannotBeReadFailsTheCopy: root reads every file' "$work/out" ||
  fail "the refused skip is not named with its reason: $(cat "$work/out")"

report RealInputMethod.ANameTypedThroughMozcReadsAsItWasComposed "ibus-daemon is not installed (scripts/packages.txt lists it)"
check root && fail "a listed test skipped for a missing tool passed"

report Export.SomethingNew "LibreOffice Calc is not installed"
check root && fail "an unlisted skip passed"

[[ $fails -eq 0 ]] && echo "skip check: all checks passed"
exit $((fails > 0))
