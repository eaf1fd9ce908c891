#!/usr/bin/env bash
# The Windows provider end to end, under Wine, against the telephone-server simulator running
# natively beside it:
#   - the simulator's test authority trusted in the Wine prefix's local machine Root store, the
#     simulator's certificate naming localhost (WinHTTP checks names, not addresses);
#   - the settings written and read back through the system's registry (our reg.exe, by full
#     path, and Wine's own reg.exe), the api token stored there by vxlogin.exe;
#   - vxtapi.tsp in the prefix's system32, loaded by tapi-host.exe: the lines in service, an
#     outgoing call through its states to IDLE, an incoming call answered and dropped, the
#     session dropped by the server and restored;
#   - the event-log entries seen through Wine's event-log channel on standard error;
#   - no password and no token in any output.
#
# Usage: provider-end-to-end.sh WINDOWS_BIN_DIR SIMULATOR WORK_DIR
# WINEPREFIX names the prefix (made by scripts/test-windows); every wait has a limit.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/provider-profile.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/host-steps.sh"
source "$(dirname "${BASH_SOURCE[0]}")/end-to-end-steps.sh"
test_name=provider-end-to-end

bin="$1"
simulator="$2"
work="$3"
wine=/usr/lib/wine/wine64
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix}"
export WINEDEBUG=-all
unset DISPLAY

rm -rf "$work"
mkdir -p "$work"
pids=()
cleanup() {
    exec 3>&- 4>&- 2>/dev/null || true
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if [ -n "${ca_windows:-}" ]; then "$wine" "$bin/vxtrust.exe" remove "$ca_windows" || true; fi
    if [ "$failed" != 0 ]; then
        for log in server.log host.log host.err login.log; do
            [ -f "$work/$log" ] || continue
            echo "---- last lines of $log"
            tail -n 40 "$work/$log"
        done
    fi
}
trap cleanup EXIT

alice_secret="alice-w1ndows-secret"
bob_secret="bob-w1ndows-secret"

# --- the simulator, natively, its commands through a pipe ---------------------------------
mkfifo "$work/server-in" "$work/host-in"
"$simulator" --user "alice:$alice_secret" --user "bob:$bob_secret" --server-name localhost \
    --address 127.0.0.1 --ca-file "$work/ca.pem" <"$work/server-in" >"$work/server.log" 2>&1 &
pids+=($!)
exec 3>"$work/server-in"
await "$work/server.log" ready
port="$(sed -n 's/^port //p' "$work/server.log")"
connect="localhost:443=127.0.0.1:$port"

ca_windows="$(windows_path "$work/ca.pem")"
"$wine" "$bin/vxtrust.exe" add "$ca_windows" || fail "the test authority was not trusted"

# --- the provider where TAPI loads providers from -------------------------------------------
system32="$WINEPREFIX/drive_c/windows/system32"
cp "$bin/vxtapi.tsp" "$system32/vxtapi.tsp"

# --- settings through the system's registry ------------------------------------------------
reg() { "$wine" "$bin/reg.exe" "$@" >/dev/null || fail "reg.exe $*"; }
# A fresh start: what an earlier run stored goes (absent keys are fine).
"$wine" "$bin/reg.exe" delete "$settings" /f >/dev/null 2>&1 || true
"$wine" "$bin/reg.exe" delete "$token_key" /f >/dev/null 2>&1 || true
write_provider_profile reg localhost windows-e2e
# Wine's own reg.exe (run from a directory without ours) reads what ours wrote.
(cd "$work" && "$wine" reg query "$settings" /v Server) >"$work/settings.txt" 2>&1 ||
    fail "Wine's reg.exe does not see the settings"
grep -q "localhost" "$work/settings.txt" || fail "Wine's reg.exe reads another Server value"

echo "provider-end-to-end: settings written; vxlogin.exe logs in as alice"
printf '%s\n' "$alice_secret" |
    "$wine" "$bin/vxlogin.exe" --connect "$connect" >"$work/login.log" 2>&1 ||
    fail "vxlogin.exe did not log in"
(cd "$work" && "$wine" reg query "$token_key" /v AuthToken) >"$work/token.txt" 2>&1 ||
    fail "no api token in the system's registry"
grep -q "REG_BINARY" "$work/token.txt" || fail "the api token is not a binary value"
stored_token="$("$wine" "$bin/reg.exe" query "$token_key" /v AuthToken |
    awk '$1 == "AuthToken" { print $3 }' | tr -d '\r')"
[ -n "$stored_token" ] || fail "reg.exe does not read the api token"
token_text="$(text_of_hex "$stored_token")"

# --- the TAPI host with the provider ---------------------------------------------------------
WINEDEBUG=-all,+eventlog "$wine" "$bin/tapi-host.exe" --provider vxtapi.tsp --connect "$connect" \
    <"$work/host-in" >"$work/host.log" 2>"$work/host.err" &
pids+=($!)
exec 4>"$work/host-in"

# A failed command fails the test.
host() { host_step 60 "$@" || fail "a host command of step $step failed: $*"; }

host "open 0" "open 1" "inservice 0 15000" "inservice 1 15000"
echo "provider-end-to-end: both lines in service"

host "makecall 0 004989123" "wait COMPLETION 10000" "wait LINE_CALLSTATE RINGBACK call1 10000"
server answer alice
host "wait LINE_CALLSTATE CONNECTED call1 10000" "drop call1" \
    "wait LINE_CALLSTATE IDLE call1 10000"
echo "provider-end-to-end: the outgoing call went through its states to IDLE"

server ring bob 004930123456 Carol Customer
host "wait LINE_NEWCALL line1 10000" "wait LINE_CALLSTATE OFFERING line1 10000"
host "answer call2" "wait LINE_CALLSTATE CONNECTED call2 10000" "drop call2" \
    "wait LINE_CALLSTATE IDLE call2 10000"
echo "provider-end-to-end: the incoming call was answered and dropped"

# The server drops the connection abruptly; the provider opens a new session at once.
sessions() { grep -c "createSessionRequest" "$work/server.log" || true; }
[ "$(sessions)" = 1 ] || fail "expected one session before the drop"
server drop
for _ in $(seq 300); do [ "$(sessions)" = 2 ] && break; sleep 0.1; done
[ "$(sessions)" = 2 ] || fail "the provider did not open a new session after the drop"
host "inservice 0 30000" "inservice 1 30000" "makecall 0 004989124" \
    "wait LINE_CALLSTATE RINGBACK call3 10000" "drop call3" "wait LINE_CALLSTATE IDLE call3 10000"
echo "provider-end-to-end: the session was dropped and restored; calls work again"

printf 'quit\n' >&4
await "$work/host.log" "shutdown provider" 30
for pid in "${pids[@]:1}"; do wait "$pid" 2>/dev/null || fail "tapi-host.exe ended with a failure"; done

# --- the event log through Wine's channel ----------------------------------------------------
grep -q "eventlog.*Init device. installationid=windows-e2e usercnt=2" "$work/host.err" ||
    fail "the provider's event-log entry of its start is not on Wine's event-log channel"
grep -q "eventlog.*Shutting down device." "$work/host.err" ||
    fail "the provider's event-log entry of its shut-down is not on Wine's event-log channel"
echo "provider-end-to-end: the event-log entries reached the system's event log"

# --- no secret anywhere ----------------------------------------------------------------------
for secret in "$alice_secret" "$bob_secret" "$token_text"; do
    if grep -rqF -- "$secret" "$work"/*.log "$work"/*.err "$work"/*.txt; then
        fail "a password or the api token shows in an output"
    fi
done
echo "provider-end-to-end: no password or token in any output"
echo "provider-end-to-end: passed"
