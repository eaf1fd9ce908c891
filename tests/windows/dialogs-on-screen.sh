#!/usr/bin/env bash
# The dialogs' screen test (Windows tree): runs <test.exe> under Wine on a virtual display of its
# own (Xvfb on a free display number) and leaves its screenshots in <screenshot dir>.
#   dialogs-on-screen.sh <test.exe> <screenshot dir>
# WINEPREFIX comes from the test preset. The test puts its windows on a Wine desktop of its own,
# "vxdialogs", which is given a size here so Wine draws it, frames included, as one virtual
# desktop on the display. Exit status: the test's.
set -euo pipefail
exe="$1"
shots="$2"
wine=/usr/lib/wine/wine64
mkdir -p "$shots"
rm -f "$shots"/*.bmp

source "$(dirname "${BASH_SOURCE[0]}")/virtual-display.sh"
trap 'kill "${display_pid:-}" 2>/dev/null || true; wait 2>/dev/null || true' EXIT
start_virtual_display

"$wine" 'C:\windows\system32\reg.exe' add 'HKCU\Software\Wine\Explorer\Desktops' \
    /v vxdialogs /d 1024x768 /f >/dev/null
cd "$shots"
DISPLAY="$display" "$wine" "$exe" --gtest_brief=1
for picture in credentials-dialog.bmp select-users-dialog.bmp; do
    if [ ! -s "$picture" ]; then
        echo "dialogs-on-screen: no $picture" >&2
        exit 1
    fi
done
