#!/usr/bin/env bash
# Runs every test of an existing build once more as an ordinary user, with an ordinary
# user's environment (no sbin on the PATH, no root rights), so a fault that only root
# hides fails here. Run as root after scripts/test.sh; makes the user when it is missing.
#   scripts/test-as-user.sh [USER]     (default: ws-tester; BUILD_DIR as for test.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${BUILD_DIR:-$root/build}"
user="${1:-ws-tester}"
[[ $(id -u) -eq 0 ]] || { echo "test-as-user.sh: run as root (it switches to $user)" >&2; exit 2; }
[[ -f "$build/CTestTestfile.cmake" ]] || { echo "test-as-user.sh: no build in $build; run scripts/test.sh first" >&2; exit 2; }
id "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$user"
home=$(getent passwd "$user" | cut -d: -f6)
# The user reads the sources (fixtures, scripts) and writes the build (test logs, the
# program folder's files). Folders above the checkout get search access only.
dir="$root"
while [[ "$dir" != / ]]; do
  if ! runuser -u "$user" -- test -x "$dir"; then
    echo "test-as-user.sh: giving $user search access to $dir"
    chmod o+x "$dir"
  fi
  dir=$(dirname "$dir")
done
runuser -u "$user" -- test -r "$root/CMakeLists.txt" || { echo "test-as-user.sh: $user cannot read $root" >&2; exit 1; }
chown -R "$user" "$build"
echo "test-as-user.sh: every test again as $user"
runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" PATH=/usr/local/bin:/usr/bin:/bin \
  LANG="${LANG:-C.UTF-8}" QT_QPA_PLATFORM=offscreen \
  ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --output-junit "$build/ctest-junit-user.xml"
# CI (WS_CHECK_SKIPS=1): a skipped test fails the pass unless scripts/allowed-skips.txt
# allows that skip to an ordinary user.
if [[ "${WS_CHECK_SKIPS:-0}" == 1 ]]; then
  python3 "$root/scripts/check-skips.py" "$build/ctest-junit-user.xml" user
fi
