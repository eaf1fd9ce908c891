#!/usr/bin/env bash
# Readies the Wine prefix WINEPREFIX for the Windows suite (making it when it does not exist):
# one persistent wineserver, and Wine's own background programs (services.exe, winedevice.exe,
# plugplay.exe, svchost.exe, rpcss.exe) started by one wineboot with no standard handle of the
# caller's. Otherwise the first Windows program on a fresh wineserver starts them, they inherit
# its standard error (ctest's pipe for that test) and keep it open, and ctest waits out the
# test's time limit for a program that has ended. `wineserver -k` stops them all.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
mkdir -p "$WINEPREFIX"
# It answers 2 when a wineserver already serves the prefix.
/usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1 || [ $? -eq 2 ]
# Makes or updates the prefix when needed, starts what is not running yet, and returns once it
# runs.
/usr/lib/wine/wine64 wineboot </dev/null >/dev/null 2>&1
