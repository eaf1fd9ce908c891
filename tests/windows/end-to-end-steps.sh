# shellcheck shell=bash
# Sourced by the Windows end-to-end tests: their failure, the Windows form of a path and a
# bounded wait. The caller sets `test_name` (the prefix of a failure's message); `failed`
# becomes 1 on a failure, for the caller's clean-up to show its logs.
failed=0

fail() {
    echo "$test_name: FAILED: $*" >&2
    failed=1
    exit 1
}
# A command that stops the test (set -e) without a failure of its own still says which it was.
trap 'failed=1; echo "$test_name: FAILED: line $LINENO: $BASH_COMMAND" >&2' ERR

# A Linux path as the Windows programs see it (Wine's Z: drive is the root).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# Waits until `pattern` shows in `file` (at most $3 seconds, default 20).
await() {
    local file="$1" pattern="$2" limit="${3:-20}"
    for _ in $(seq $((limit * 10))); do
        grep -qF -- "$pattern" "$file" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "gave up waiting for \"$pattern\" in $(basename "$file")"
}
