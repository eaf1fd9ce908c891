# shellcheck shell=bash
# Sourced by the Windows tests that show windows: a virtual display of their own (Xvfb on a free
# display number, no network listener).
#
# start_virtual_display: starts it and sets `display` (":N") and `display_pid` once it accepts
# connections; fails when it did not start. The caller stops it (kill "$display_pid").
start_virtual_display() {
    local fifo number=""
    fifo="$(mktemp -u)"
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
    display_pid=$!
    read -r number <"$fifo" || true
    rm -f "$fifo"
    if [ -z "$number" ]; then
        echo "virtual display: Xvfb did not start" >&2
        return 1
    fi
    display=":$number"
}
