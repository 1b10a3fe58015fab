#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs every test of both trees:
# the Linux native tree, the same tree under ASan/UBSan, and the Windows
# cross tree under Wine (with Xvfb for windows and Direct3D).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# VD_SKIP_DEPS=1 skips the package step on a machine that has run it already
# (several builds at once would queue on apt's lock).
[ "${VD_SKIP_DEPS:-}" = 1 ] || bash scripts/install-deps.sh

jobs=$(nproc)
status=0

# Every path of the repository that the README and the docs pages name.
bash scripts/check-readme-links.sh || status=1

run_tree() {  # preset
  local preset=$1
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset: test"
  ctest --preset "$preset" -j "$jobs" --timeout 600 || status=1
}

run_tree linux
run_tree asan

# Windows tree: GUI and Direct3D checks need a display.
xvfb_pid=
if [ -z "${DISPLAY:-}" ]; then
  export DISPLAY=:97
  Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
fi
run_tree windows
WINEPREFIX="$root/build/windows/wineprefix" wineserver -k >/dev/null 2>&1 || true
[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true

# Every fuzz target for a short fixed time (long runs: docs/testing.md).
bash scripts/fuzz.sh all 20 || status=1

if [ $status -eq 0 ]; then echo "test-all: every tree passed"; else echo "test-all: FAILURES above"; fi
exit $status
