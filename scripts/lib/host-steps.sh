# shellcheck shell=bash
# Sourced by scripts/lib/simulated-machine.sh and tests/windows/provider-end-to-end.sh: driving
# the TAPI host (commands on fd 4, its output in $work/host.log) and the simulator (commands on
# fd 3) step by step. The caller defines `await FILE PATTERN [SECONDS]`.

step=0
# Sends host commands, then waits (at most $1 seconds) until the host has carried them out.
# Fails when the host reported a command of the step as failed.
host_step() {
    local limit="$1" from
    shift
    from="$(wc -l <"$work/host.log")"
    step=$((step + 1))
    printf '%s\n' "$@" "echo -- step $step done" >&4
    await "$work/host.log" "-- step $step done" "$limit" || return 1
    # grep reads to the end (no -q), so tail never dies of a closed pipe, which pipefail reports.
    ! tail -n +"$((from + 1))" "$work/host.log" | grep '^error:' >/dev/null
}

# Sends one simulator command and gives it `server_pause` seconds (default 0.3) to act.
server() {
    printf '%s\n' "$*" >&3
    sleep "${server_pause:-0.3}"
}
