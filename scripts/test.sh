#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
build=$(cd "${BUILD_DIR:-$root/build}" && pwd)
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --output-junit "$build/ctest-junit.xml" "$@"
# CI (WS_CHECK_SKIPS=1): a skipped test fails the pass unless scripts/allowed-skips.txt
# allows that skip here.
if [[ "${WS_CHECK_SKIPS:-0}" == 1 ]]; then
  python3 "$root/scripts/check-skips.py" "$build/ctest-junit.xml" "$([[ $(id -u) -eq 0 ]] && echo root || echo user)"
fi
