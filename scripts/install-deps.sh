#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are not installed yet.
#   install-deps.sh [--run]   (--run: also those marked "run", for the operators)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for_run=0
[[ "${1:-}" == --run ]] && for_run=1
missing=()
bare=()  # "pkg no-recommends": installed without the packages it only recommends
while read -r pkg extra; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  [[ "${extra:-}" == run && $for_run -eq 0 ]] && continue
  # "pkg cmd=NAME": a NAME command already on the PATH (from another install) will do.
  if [[ "${extra:-}" == cmd=* ]] && command -v "${extra#cmd=}" >/dev/null 2>&1; then
    continue
  fi
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
    [[ "${extra:-}" == no-recommends ]] && bare+=("$pkg")
  fi
done < "$here/packages.txt"
if ((${#missing[@]})); then
  sudo=""
  if [[ $(id -u) -ne 0 ]]; then
    # apt-get installs only as root: through sudo, or not at all.
    if ! command -v sudo >/dev/null 2>&1; then
      echo "install-deps.sh: these Debian packages are missing: ${missing[*]}" >&2
      echo "Installing them needs root, and sudo is not installed. Run this script as root," >&2
      echo "or install them as root with: apt-get install ${missing[*]}" >&2
      exit 1
    fi
    sudo="sudo"
  fi
  echo "Installing: ${missing[*]}"
  # sudo drops the environment, so the front end is set on the far side of it.
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  rest=()
  for pkg in "${missing[@]}"; do [[ " ${bare[*]} " == *" $pkg "* ]] || rest+=("$pkg"); done
  if ((${#rest[@]})); then
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${rest[@]}"
  fi
  if ((${#bare[@]})); then
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${bare[@]}"
  fi
fi
