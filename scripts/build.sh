#!/usr/bin/env bash
# Configures and builds the suite into build/ (programs in build/bin).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" --parallel "$(nproc)"
# WS_POSTAL_TARBALL: the postal package's tarball placed by hand, where npm cannot fetch it.
"$root/scripts/postal/make-dictionary.sh" "$build/bin/Postal/PostalCodes.tsv" ${WS_POSTAL_TARBALL:+"$WS_POSTAL_TARBALL"}
