#!/usr/bin/env bash
# Installs, builds and runs every test: the normal build, then the sanitizer build. The Debian
# package is built, checked, installed and purged in the normal pass only: its own build does not
# use the sanitizers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --test
jobs=$(nproc)

# Little or no debug information in the test builds: they compile and link faster on two cores.
# Every option these builds rely on is set here, whatever an earlier configure cached.
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release -DSCENERIST_BUILD_TESTS=ON \
  -DSCENERIST_BUILD_BENCH=ON -DSCENERIST_SANITIZE=OFF -DSCENERIST_FUZZ=OFF
(cd "$root/build" && ctest --output-on-failure --no-tests=error -j "$jobs" --timeout 600)

"$root/scripts/build.sh" "$root/build-asan" -DSCENERIST_SANITIZE=ON -DSCENERIST_BUILD_TESTS=ON \
  -DSCENERIST_BUILD_BENCH=OFF -DSCENERIST_FUZZ=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1"
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS=suppressions="$root/tests/support/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure --no-tests=error -j "$jobs" --timeout 900 \
  --label-exclude package)
