#!/usr/bin/env bash
# The installer and the configuration end to end under Wine, through TAPI's provider list, as a
# new Windows administrator meets them, against the telephone-server simulator running natively:
#   - TAPI32: the project's stand-in (test-fixtures/tapi32.dll) in the prefix's system32 in
#     place of Wine's, whose provider-list functions are stubs, loaded as native for this run
#     only (WINEDLLOVERRIDES); Wine's own file is put back at the end;
#   - vxtapiinstaller.exe /install /options=USER:PASSWORD:SERVER: the provider listed, the
#     event-log source, the settings and the users written, the api token stored, `setup` gone;
#     tapi-host.exe loads the provider from the list and the lines come in service; a second
#     /install while listed writes nothing;
#   - the installer's error entries: once on the console, and on the system's debugger output
#     (Wine's debugstr channel), not on standard error;
#   - /uninstall: not listed, the settings gone, the api token kept;
#   - /install without options and /configure on a virtual display of their own (Xvfb), each on
#     a Wine desktop of its own: the credentials and user-selection dialogs filled through their
#     own messages by vxdialogperson.exe, what they show checked, their choice saved;
#   - no password in any output.
#
# With the scenario "non-ascii-user" instead: /install /options=jürgen:... logs in as that
# user and stores the name unchanged (the command line read as UTF-16, the credentials sent as
# UTF-8), and /uninstall removes it again.
#
# Usage: installer-end-to-end.sh WINDOWS_BIN_DIR FIXTURE_DIR SIMULATOR WORK_DIR [SCENARIO]
# WINEPREFIX names the prefix (made by scripts/test-windows); every wait has a limit.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/../../scripts/lib/provider-profile.sh"
source "$here/../../scripts/lib/host-steps.sh"
source "$here/virtual-display.sh"
source "$here/end-to-end-steps.sh"
test_name=installer-end-to-end

bin="$1"
fixtures="$2"
simulator="$3"
work="$4"
scenario="${5:-administrator}"
wine=/usr/lib/wine/wine64
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="tapi32=n"
# Arguments reach Wine as UTF-8, whatever locale the caller runs in.
export LC_ALL=C.UTF-8
unset DISPLAY

rm -rf "$work"
mkdir -p "$work"
system32="$WINEPREFIX/drive_c/windows/system32"
telephony='HKLM\Software\Microsoft\Windows\CurrentVersion\Telephony'
providers="$telephony\\Providers"
provider_key="$telephony\\korvexTessivarTAPI"
event_source='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\korvexTapi'

pids=()
# Wine's own reg.exe, for Wine's keys.
wine_reg() { "$wine" 'C:\windows\system32\reg.exe' "$@"; }
dialog_programs=(vxtapiinstaller.exe vxdialogperson.exe)
desktops='HKCU\Software\Wine\Explorer\Desktops'
# The Wine desktop the dialog programs are put on, by program name (Wine's AppDefaults), goes:
# every later run of them, with a display or without, would use it.
forget_dialog_desktop() {
    local program
    for program in "${dialog_programs[@]}"; do
        wine_reg delete "HKCU\\Software\\Wine\\AppDefaults\\$program\\Explorer" /f \
            >/dev/null 2>&1 || true
    done
    if [ -n "${dialog_desktop:-}" ]; then
        wine_reg delete "$desktops" /v "$dialog_desktop" /f >/dev/null 2>&1 || true
    fi
}
# What this test leaves in the prefix goes: the provider list, the settings, the provider key,
# the api token, the event-log source, the dialogs' desktop; Wine's TAPI32 comes back.
forget_installation() {
    local key
    for key in "$providers" "$provider_key" "$settings" "$token_key" "$event_source"; do
        "$wine" "$bin/reg.exe" delete "$key" /f >/dev/null 2>&1 || true
    done
    forget_dialog_desktop
}
cleanup() {
    exec 3>&- 4>&- 2>/dev/null || true
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if [ -n "${ca_windows:-}" ]; then "$wine" "$bin/vxtrust.exe" remove "$ca_windows" || true; fi
    forget_installation
    if [ -f "$work/tapi32.dll.wine" ]; then cp "$work/tapi32.dll.wine" "$system32/tapi32.dll"; fi
    if [ "$failed" != 0 ]; then
        for log in "$work"/*.log "$work"/*.err; do
            [ -f "$log" ] || continue
            echo "---- last lines of $(basename "$log")"
            tail -n 30 "$log"
        done
    fi
}
trap cleanup EXIT

# Our reg.exe, by full path (Wine runs its own of the same name otherwise).
reg() { "$wine" "$bin/reg.exe" "$@"; }
# The data of value $2 of key $1 as reg.exe shows it; empty when there is none.
value_of() {
    reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
        awk -v name="$2" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}
expect_value() {
    local actual
    actual="$(value_of "$1" "$2")"
    [ "$actual" = "$3" ] || fail "$1 $2 is \"$actual\", expected \"$3\""
}
key_exists() { reg query "$1" >/dev/null 2>&1; }
# The installer with the arguments; its output in $work/$1.log and .err, its exit code in
# `code`.
installer() {
    local name="$1"
    shift
    code=0
    "$wine" "$bin/vxtapiinstaller.exe" "$@" >"$work/$name.log" 2>"$work/$name.err" || code=$?
}
sessions() { grep -c "createSessionRequest" "$work/server.log" || true; }

alice_secret="alice-w1ndows-install"
bob_secret="bob-w1ndows-install"
if [ "$scenario" = non-ascii-user ]; then
    users=(--user "jürgen:$alice_secret")
else
    users=(--user "alice:$alice_secret" --user "bob:$bob_secret")
fi

# --- a clean machine: TAPI's stand-in in place of Wine's, the two libraries in system32 ----
forget_installation
# (A run that was killed may have left the stand-in in place: Wine's file is then gone.)
if ! cmp -s "$system32/tapi32.dll" "$fixtures/tapi32.dll"; then
    cp "$system32/tapi32.dll" "$work/tapi32.dll.wine"
fi
cp "$fixtures/tapi32.dll" "$system32/tapi32.dll"
cp "$bin/vxtapi.tsp" "$bin/vxtapiui.dll" "$system32/"

# --- the simulator, natively, its commands through a pipe -----------------------------------
mkfifo "$work/server-in" "$work/host-in"
"$simulator" "${users[@]}" --server-name localhost \
    --address 127.0.0.1 --ca-file "$work/ca.pem" <"$work/server-in" >"$work/server.log" 2>&1 &
pids+=($!)
exec 3>"$work/server-in"
await "$work/server.log" ready
port="$(sed -n 's/^port //p' "$work/server.log")"
export VXTAPI_CONNECTION_MAP="localhost:443=127.0.0.1:$port"
ca_windows="$(windows_path "$work/ca.pem")"
"$wine" "$bin/vxtrust.exe" add "$ca_windows" || fail "the test authority was not trusted"

if [ "$scenario" = non-ascii-user ]; then
    installer install /install "/options=jürgen:$alice_secret:localhost"
    [ "$code" = 0 ] || fail "/install /options=jürgen:... ended with $code"
    expect_value "$settings" UserName jürgen
    expect_value "$settings\\korvexTessivarTAPI\\User0" UserName jürgen
    installer uninstall /uninstall
    [ "$code" = 0 ] || fail "/uninstall ended with $code"
    echo "installer-end-to-end: jürgen logged in and was stored unchanged"
    echo "installer-end-to-end: passed"
    exit 0
fi

# --- /install with preset credentials ---------------------------------------------------------
installer install /install "/options=alice:$alice_secret:localhost"
[ "$code" = 0 ] || fail "/install /options=... ended with $code"
expect_value "$providers" NumProviders 0x1
expect_value "$providers" ProviderFileName0 vxtapi.tsp
expect_value "$event_source" TypesSupported 0x7
# (reg.exe shows a backslash as two.)
case "$(value_of "$event_source" EventMessageFile)" in
    *'\\System32\\vxtapiui.dll') ;;
    *) fail "the event-log source does not name vxtapiui.dll in System32" ;;
esac
expect_value "$settings" Server localhost
expect_value "$settings" UserName alice
expect_value "$settings" UserCount 0x2
expect_value "$settings\\korvexTessivarTAPI\\User0" UserName alice
expect_value "$settings\\korvexTessivarTAPI\\User1" UserName bob
[ -n "$(value_of "$token_key" AuthToken)" ] || fail "no api token stored"
[ -z "$(value_of "$provider_key" setup)" ] || fail "setup stays after the install"
echo "installer-end-to-end: /install listed the provider and wrote settings, users and token"

# --- the TAPI host starts the provider it finds in TAPI's list --------------------------------
"$wine" "$bin/tapi-host.exe" --connect "localhost:443=127.0.0.1:$port" \
    <"$work/host-in" >"$work/host.log" 2>"$work/host.err" &
host_pid=$!
pids+=("$host_pid")
exec 4>"$work/host-in"
host() { host_step 60 "$@" || fail "a host command of step $step failed: $*"; }
host "open 0" "open 1" "inservice 0 15000" "inservice 1 15000"
printf 'quit\n' >&4
exec 4>&-
await "$work/host.log" "shutdown provider" 30
wait "$host_pid" || fail "tapi-host.exe ended with a failure"
grep -q 'provider library: .*vxtapi.tsp' "$work/host.log" ||
    fail "tapi-host.exe did not load vxtapi.tsp from the provider list"
echo "installer-end-to-end: tapi-host.exe started the listed provider; both lines in service"

# --- a second /install while listed writes nothing --------------------------------------------
snapshot() { { reg query "$telephony" /s; reg query "$settings" /s; } 2>&1 | tr -d '\r'; }
before="$(snapshot)"
logins="$(sessions)"
installer install-again /install "/options=alice:$alice_secret:localhost"
[ "$code" = 0 ] || fail "a second /install ended with $code"
[ "$(snapshot)" = "$before" ] || fail "a second /install changed TAPI's keys or the settings"
[ "$(sessions)" = "$logins" ] || fail "a second /install logged in again"
echo "installer-end-to-end: a second /install wrote nothing"

# --- /uninstall ---------------------------------------------------------------------------------
installer uninstall /uninstall
[ "$code" = 0 ] || fail "/uninstall ended with $code"
expect_value "$providers" NumProviders 0x0
! key_exists "$settings" || fail "the settings stay after /uninstall"
! key_exists "$provider_key" || fail "the provider key stays after /uninstall"
! key_exists "$event_source" || fail "the event-log source stays after /uninstall"
[ -n "$(value_of "$token_key" AuthToken)" ] || fail "/uninstall removed the api token"
echo "installer-end-to-end: /uninstall removed the provider and the settings, kept the token"

# --- an error entry: once on the console, and on the debugger output -------------------------
# Wine shows what a program hands OutputDebugStringW on its "seh" channel, twice (as the call
# and as the exception that carries it to a debugger); nothing else of the entry may show on
# standard error.
code=0
WINEDEBUG=-all,warn+seh "$wine" "$bin/vxtapiinstaller.exe" /configure \
    >"$work/configure-unlisted.log" 2>"$work/configure-unlisted.err" || code=$?
[ "$code" = 255 ] || fail "/configure of an unlisted provider ended with $code"
entries="$(grep -c '\[ERROR\]' "$work/configure-unlisted.log" || true)"
[ "$entries" -ge 1 ] || fail "no error entry on the console"
[ "$(grep -c 'warn:seh:OutputDebugString.*\[ERROR\]' "$work/configure-unlisted.err" || true)" = \
    "$entries" ] || fail "the error entries do not reach the debugger output once each"
if grep '\[ERROR\]' "$work/configure-unlisted.err" | grep -qv 'warn:seh:'; then
    fail "an error entry shows on standard error beside the debugger output"
fi
echo "installer-end-to-end: error entries show once on the console and on the debugger output"

# --- /install without options and /configure: the dialogs on a virtual display ----------------
start_virtual_display || fail "no virtual display"
pids+=("$display_pid")
# Wine draws a desktop's windows through the graphics driver of the process that started the
# desktop (its explorer.exe, started by the first program that needs the desktop window, with
# that program's environment), and the desktop lives on for a moment after its last program
# ended. A desktop first used by a run without a display (the default desktop, or one that
# every run of the installer shares) therefore has no driver: a dialog made on it fails at once.
# So the installer and the person of each step share a desktop of its own, named for this run
# and step, which only they ever use, both with the display.
# Puts the dialog programs on the desktop named $1, drawn on the display.
use_dialog_desktop() {
    forget_dialog_desktop
    dialog_desktop="$1"
    local program
    for program in "${dialog_programs[@]}"; do
        wine_reg add "HKCU\\Software\\Wine\\AppDefaults\\$program\\Explorer" /v Desktop \
            /d "$dialog_desktop" /f >/dev/null ||
            fail "the Wine desktop of $program could not be set"
    done
    wine_reg add "$desktops" /v "$dialog_desktop" /d 1024x768 /f >/dev/null ||
        fail "the Wine desktop could not be sized"
}
# Runs the installer with $3... on the display (output in $work/$2.log) while vxdialogperson.exe
# carries out the steps in the array named $1 (what it read in $work/$2-person.log), both on a
# desktop of their own; the installer's exit code in `code`.
with_person() {
    local steps_name="$1[@]" name="$2"
    shift 2
    local person=0
    code=0
    use_dialog_desktop "vxtest-$$-$name"
    DISPLAY="$display" "$wine" "$bin/vxtapiinstaller.exe" "$@" \
        >"$work/$name.log" 2>"$work/$name.err" &
    local installer_pid=$!
    DISPLAY="$display" "$wine" "$bin/vxdialogperson.exe" "${!steps_name}" \
        >"$work/$name-person.log" 2>"$work/$name-person.err" || person=$?
    # The installer ends with its dialogs; a person who could not finish leaves them open.
    if [ "$person" != 0 ]; then kill "$installer_pid" 2>/dev/null || true; fi
    wait "$installer_pid" || code=$?
    [ "$person" = 0 ] || fail "the person at the dialogs of $name: $(cat "$work/$name-person.err")"
    forget_dialog_desktop
}
expect_seen() {
    grep -qxF -- "$2" "$work/$1-person.log" || fail "the dialogs of $1 did not show \"$2\""
}

install_steps=(
    "wait:korvex Credentials" text:IDC_USER_NAME text:IDC_SERVER masked:IDC_PASSWORD
    set:IDC_USER_NAME=alice "set:IDC_PASSWORD=$alice_secret" set:IDC_SERVER=localhost
    click:IDOK gone
    "wait:Select Users" list:IDC_AVAILABLE_USERS list:IDC_SELECTED_USERS
    select:IDC_AVAILABLE_USERS=bob click:IDC_ADD_USERS list:IDC_SELECTED_USERS click:IDOK gone)
with_person install_steps install-dialogs /install
[ "$code" = 0 ] || fail "/install with the dialogs ended with $code"
for seen in "IDC_USER_NAME=" "IDC_SERVER=" "IDC_PASSWORD masked" \
    "IDC_AVAILABLE_USERS: alice, bob" "IDC_SELECTED_USERS:" "IDC_SELECTED_USERS: bob"; do
    expect_seen install-dialogs "$seen"
done
expect_value "$providers" ProviderFileName0 vxtapi.tsp
expect_value "$settings" UserName alice
expect_value "$settings" UserCount 0x1
expect_value "$settings\\korvexTessivarTAPI\\User0" UserName bob
echo "installer-end-to-end: /install showed the dialogs and saved the chosen user"

configure_steps=(
    "wait:korvex Credentials" text:IDC_USER_NAME text:IDC_SERVER
    "set:IDC_PASSWORD=$alice_secret" click:IDOK gone
    "wait:Select Users" list:IDC_AVAILABLE_USERS list:IDC_SELECTED_USERS
    click:IDC_ADD_ALL_USERS click:IDOK gone)
with_person configure_steps configure-dialogs /configure
[ "$code" = 0 ] || fail "/configure ended with $code"
for seen in "IDC_USER_NAME=alice" "IDC_SERVER=localhost" "IDC_AVAILABLE_USERS: alice" \
    "IDC_SELECTED_USERS: bob"; do
    expect_seen configure-dialogs "$seen"
done
expect_value "$settings" UserCount 0x2
echo "installer-end-to-end: /configure showed the saved settings and saved both users"

# --- no secret anywhere -------------------------------------------------------------------------
token_text="$(text_of_hex "$(value_of "$token_key" AuthToken | awk '{ print $1 }')")"
for secret in "$alice_secret" "$bob_secret" "$token_text"; do
    if grep -rqF -- "$secret" "$work"/*.log "$work"/*.err; then
        fail "a password or the api token shows in an output"
    fi
done
echo "installer-end-to-end: no password or token in any output"
echo "installer-end-to-end: passed"
