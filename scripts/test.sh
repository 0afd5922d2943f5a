#!/usr/bin/env bash
# Installs, builds and runs every test: the normal build, then the sanitizer build. The Debian
# package is built, checked, installed and purged in the normal pass only: its own build does not
# use the sanitizers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --test
jobs=$(nproc)
cd "$root"

# The options of each build are in CMakePresets.json; the presets set them all again on every
# configure, whatever an earlier one cached. The unity build makes a whole build from scratch
# faster (and checks that the layers build that way, as the package does).
for preset in release asan; do
  cmake --preset "$preset" -DSCENERIST_UNITY_BUILD=ON
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
