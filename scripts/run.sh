#!/usr/bin/env bash
# Installs, builds and runs Scenerist.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" -DSCENERIST_BUILD_TESTS=OFF -DSCENERIST_BUILD_BENCH=OFF
exec "$root/build/src/app/scenerist" "$@"
