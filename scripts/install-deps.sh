#!/usr/bin/env bash
# Installs what Scenerist needs on Debian 12, by package name. With --test, also what the
# tests, benchmarks and fuzzers use (real X server, D-Bus, ImageMagick for fixtures, ...).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

mapfile -t packages < <(grep -v '^\s*#' "$here/packages-build.txt" | grep -v '^\s*$')
if [ "${1:-}" = "--test" ]; then
  mapfile -t -O "${#packages[@]}" packages < <(grep -v '^\s*#' "$here/packages-test.txt" | grep -v '^\s*$')
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
