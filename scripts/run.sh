#!/usr/bin/env bash
# Installs, builds and runs Scenerist.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
# A build folder of its own (the app preset): the test builds keep their options and this one
# keeps its own.
(cd "$root" && cmake --preset app && cmake --build --preset app -j "$(nproc)")
exec "$root/build-app/src/app/scenerist" "$@"
