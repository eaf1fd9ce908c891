# Sourced by scripts/demo and scripts/call-memory: a machine root with the provider in System32,
# the telephone-server simulator with the users alice and bob, the provider's settings and a
# login token as the configuration writes them, and the TAPI host with the provider, the
# simulator and the host each driven through a pipe.
#
# Before sourcing, set `build` (the build tree, its programs built) and `who` (the caller's name
# for messages). Sets bin, machine, work, connect, host_pid and server_pid; defines await, host,
# server, stored_token, host_rss_kib and cleanup (an EXIT trap that stops what was started).

source "$(dirname "${BASH_SOURCE[0]}")/provider-profile.sh"
source "$(dirname "${BASH_SOURCE[0]}")/host-steps.sh"

bin="$PWD/$build/bin"
library="$(cat "$build/demo/vxtapi-library-path.txt")"
machine="$PWD/build/$who-machine"
work="$machine/$who"
rm -rf "$machine"
mkdir -p "$machine/Windows/System32" "$work"
chmod 700 "$machine"
export VXTAPI_MACHINE_ROOT="$machine"
# The host loads providers by bare name from System32, where the installer expects them.
ln -sfn "$library" "$machine/Windows/System32/vxtapi.tsp"

pids=()
cleanup() {
    exec 3>&- 4>&- 2>/dev/null || true
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT

# Waits until `pattern` shows in `file` (at most $3 seconds, default 20), looking every `poll`
# seconds.
poll="${poll:-0.1}"
await() {
    local file="$1" pattern="$2" limit="${3:-20}" tries
    tries="$(awk -v p="$poll" -v l="$limit" 'BEGIN { print int(l / p) }')"
    for _ in $(seq "$tries"); do
        grep -qF -- "$pattern" "$file" && return 0
        sleep "$poll"
    done
    echo "$who: gave up waiting for \"$pattern\"" >&2
    return 1
}

# --- the simulator, its commands through a pipe -------------------------------------------
mkfifo "$work/server-in" "$work/host-in"
"$bin/telephone-server-simulator" --user alice:alice-demo-secret --user bob:bob-demo-secret \
    --ca-file "$work/ca.pem" <"$work/server-in" >"$work/server.log" 2>&1 &
server_pid=$!
pids+=("$server_pid")
exec 3>"$work/server-in"
await "$work/server.log" ready
port="$(sed -n 's/^port //p' "$work/server.log")"
connect="pbx.korvex.test:443=127.0.0.1:$port"
export SSL_CERT_FILE="$work/ca.pem"

# --- settings and token, as the configuration writes them ---------------------------------
write_provider_profile "$bin/reg" pbx.korvex.test "$who-$(hostname)" >/dev/null
echo "$who: settings written; logging in as alice"
echo alice-demo-secret | "$bin/vxlogin" --connect "$connect"
# The stored api token as text.
stored_token() {
    local hex
    hex="$("$bin/reg" query "$token_key" /v AuthToken | awk '$1 == "AuthToken" { print $3 }')"
    text_of_hex "$hex"
}
first_token="$(stored_token)"

# --- the TAPI host, its commands through a pipe -------------------------------------------
"$bin/tapi-host" --provider vxtapi.tsp --connect "$connect" \
    <"$work/host-in" >"$work/host.log" 2>&1 &
host_pid=$!
pids+=("$host_pid")
exec 4>"$work/host-in"

# The host's resident memory (VmRSS) in KiB.
host_rss_kib() { awk '$1 == "VmRSS:" { print $2 }' "/proc/$host_pid/status"; }

# A command the host reports as failed ends the run.
host() {
    host_step 20 "$@" || {
        echo "$who: step $step of the host did not complete" >&2
        return 1
    }
}
