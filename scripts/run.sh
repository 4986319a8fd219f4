#!/usr/bin/env bash
# Installs what is missing (the operators' spreadsheet program included), builds the
# suite and starts a program (default: the entry program WaybillEntry) on the data
# folder registered beside the programs. Where no data
# folder is registered yet, the administration program AdminSetup runs first to
# register one, and WaybillEntry starts once it has ended.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --run
"$root/scripts/build.sh"
bin="${BUILD_DIR:-$root/build}/bin"

# True when Common.INI names a data folder that holds the management file.
registered() {
  [ -f "$bin/Common.INI" ] || return 1
  local folder
  folder=$(tr -d '\r' <"$bin/Common.INI" | sed -n 's/^[[:space:]]*[Ff][Oo][Ll][Dd][Ee][Rr][[:space:]]*=[[:space:]]*//p' | head -n 1)
  [ -n "$folder" ] || folder="$bin/Data"
  [ -f "${folder%/}/KANRI.KRT" ]
}

if [ $# -gt 0 ]; then
  exec "$bin/$1"
fi
if ! registered; then
  echo "No data folder is registered yet: AdminSetup starts first; register the data folder there and close it."
  "$bin/AdminSetup" || true
  if ! registered; then
    echo "Still no data folder registered; WaybillEntry is not started."
    exit 1
  fi
fi
exec "$bin/WaybillEntry"
