# shellcheck shell=bash
# Sourced by scripts/lib/simulated-machine.sh and tests/windows/provider-end-to-end.sh: the
# provider's settings as the configuration writes them, and the stored api token read back.

# The registry keys of the settings and of the api token.
settings='HKLM\Software\korvexTapi'
token_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Telephony\korvexTapi'

# Writes the settings with `$1 add ...` ($1 is a reg program, or a function that runs one):
# the server $2, alice as the user, the installation id $3, and the users alice (extension 100)
# and bob (101).
write_provider_profile() {
    local reg="$1" server="$2" installation="$3" index=0 user name display extension key
    "$reg" add "$settings" /v Server /d "$server" /f
    "$reg" add "$settings" /v UserName /d alice /f
    "$reg" add "$settings" /v InstallationId /d "$installation" /f
    "$reg" add "$settings" /v UserCount /t REG_DWORD /d 2 /f
    for user in alice:Alice:100 bob:Bob:101; do
        IFS=: read -r name display extension <<<"$user"
        key="$settings\\korvexTessivarTAPI\\User$index"
        "$reg" add "$key" /v UserName /d "$name" /f
        "$reg" add "$key" /v DisplayName /d "$display" /f
        "$reg" add "$key" /v Extension /d "$extension" /f
        index=$((index + 1))
    done
}

# The text whose bytes `reg query` shows as the hex digits $1 (the api token is stored as its
# UTF-8 bytes).
text_of_hex() { printf '%b' "$(sed 's/../\\x&/g' <<<"$1")"; }
