#!/bin/sh
# run.sh CHECK MACHINE CLEAN CONTRACT CLOCK SDL BACKEND SHELL_BACKEND: the layer check on stacks of
# the fixture archives, each case an expected result and the message it must give.
set -u
check=$1 machine=$2 clean=$3 contract=$4 clock=$5 sdl=$6 backend=$7 shell_backend=$8
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
# case NAME EXPECTED(pass|fail) MESSAGE STACK-LINE...
case_of() {
    name=$1 expected=$2 message=$3
    shift 3
    printf '%s\n' "$@" >"$tmp/stack"
    rm -f "$tmp/stamp"
    "$check" "$tmp/stack" "$tmp/stamp" machine 2>"$tmp/err"
    status=$?
    if [ "$expected" = pass ]; then
        if [ "$status" -ne 0 ] || [ ! -f "$tmp/stamp" ]; then
            echo "FAIL $name: the check refused a sound stack:"; cat "$tmp/err"; failures=$((failures + 1))
        fi
    elif [ "$status" -eq 0 ] || [ -f "$tmp/stamp" ] || ! grep -qF -- "$message" "$tmp/err"; then
        echo "FAIL $name: expected a refusal saying \"$message\", got status $status:"; cat "$tmp/err"
        failures=$((failures + 1))
    fi
}
case_of clean pass "" "machine $machine" "effect $clean"
case_of contract_from_below fail "effect uses what machine defines" "machine $machine" "effect $contract"
case_of contract_from_above pass "" "machine $machine" "shell $contract machine"
case_of clock_from_below fail "effect reaches the machine itself" "machine $machine" "effect $clock"
case_of clock_names fail "std::chrono::_V2::steady_clock::now()" "machine $machine" "effect $clock"
case_of wall_clock fail "    time" "machine $machine" "effect $clock"
case_of clock_from_above pass "" "machine $machine" "shell $clock machine"
case_of clock_in_machine pass "" "machine $clock"
case_of sdl_from_below fail "SDL_GetTicks" "machine $machine" "effect $sdl"
# A backend stands over the platform and may reach the machine; the shell beside it may not
# reach into it, only a program that links both.
case_of sdl_in_backend pass "" "machine $machine" "backend $sdl machine"
case_of backend_from_shell fail "shell uses what backend defines" "machine $machine" "backend $backend machine" \
    "shell $shell_backend machine"
case_of backend_from_program pass "" "machine $machine" "backend $backend machine" \
    "program $shell_backend machine backend"
# An archive that is not there is an error, not a library without symbols.
case_of missing_archive fail "effect: cannot read its archive" "machine $machine" "effect $tmp/missing.a"
[ "$failures" -eq 0 ] && echo "all layer check cases passed"
exit "$failures"
