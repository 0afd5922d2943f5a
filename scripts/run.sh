#!/usr/bin/env bash
# Installs, builds and runs Scenerist.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
# A build folder of its own: the test builds keep their options and this one keeps its own.
"$root/scripts/build.sh" "$root/build-app" -DCMAKE_BUILD_TYPE=Release \
  -DSCENERIST_BUILD_TESTS=OFF -DSCENERIST_BUILD_BENCH=OFF -DSCENERIST_SANITIZE=OFF
exec "$root/build-app/src/app/scenerist" "$@"
