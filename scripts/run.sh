#!/usr/bin/env bash
# Installs what is missing, builds the suite and starts a program (default: the
# first program of the suite) on the default data folder beside the programs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
program="${1:-AdminSetup}"
exec "${BUILD_DIR:-$root/build}/bin/$program"
