#!/usr/bin/env bash
# Runs a Windows program under Wine for ctest. The prefix lives in the build
# folder (VD_WINEPREFIX overrides it) and is created once, set to Windows 10:
# a fresh prefix reports Windows 7.
set -euo pipefail
exe=$1; shift
if [ -z "${VD_WINEPREFIX:-}" ]; then
  # The test binaries live under <build>/...; find the build folder by its
  # CMakeCache.txt.
  d=$(cd "$(dirname "$exe")" && pwd)
  while [ "$d" != / ] && [ ! -f "$d/CMakeCache.txt" ]; do d=$(dirname "$d"); done
  [ -f "$d/CMakeCache.txt" ] || d=${TMPDIR:-/tmp}
  VD_WINEPREFIX=$d/wineprefix
fi
export WINEPREFIX=$VD_WINEPREFIX
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
mkdir -p "$(dirname "$WINEPREFIX")"
(
  flock 9
  if [ ! -f "$WINEPREFIX/.vd-ready" ]; then
    wineboot -i </dev/null >/dev/null 2>&1 9>&- || true
    wine reg add 'HKCU\Software\Wine' /v Version /d win10 /f </dev/null >/dev/null 2>&1 9>&-
    wineserver -w || true
    touch "$WINEPREFIX/.vd-ready"
  fi
  # One persistent server per prefix, started here with no inherited pipes:
  # a server or service process that a test started would keep ctest's
  # output pipe open long after the test itself has ended.
  if wineserver -p </dev/null >/dev/null 2>&1 9>&-; then
    wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$WINEPREFIX.lock"
exec wine "$exe" "$@"
