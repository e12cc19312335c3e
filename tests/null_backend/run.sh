#!/bin/sh
# run.sh SHOW: the show built on the null backend alone (no SDL in its link) plays a few seconds
# of each case and ends with status 0 on a termination request, having presented frames at the
# display's pace and played through the null sound device.
set -u
show=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

if ldd "$show" 2>/dev/null | grep -qi 'libSDL'; then fail "the null show links SDL"; fi

# case NAME MODE ARGUMENT: the start-up pause is 2.5 s, so 4.5 s leaves about two of frames.
case_of() {
    name=$1 mode=$2 argument=$3
    YULEREEL_STATS=1 YULEREEL_MODE=$mode timeout --preserve-status -s TERM 4.5 "$show" $argument 2>"$tmp/err"
    status=$?
    [ "$status" -eq 0 ] || { fail "$name: exit status $status"; cat "$tmp/err"; return; }
    frames=$(sed -n 's/^yulereel: \([0-9]*\) frames presented in \([0-9.]*\) s, \([0-9.]*\) per second.*/\1 \3/p' "$tmp/err")
    set -- $frames
    if [ $# -ne 2 ] || [ "$1" -lt 60 ]; then fail "$name: too few frames presented:"; cat "$tmp/err"; return; fi
    # Paced as a 60 Hz display: neither spinning nor stalled.
    rate=${2%.*}
    if [ "$rate" -lt 50 ] || [ "$rate" -gt 62 ]; then fail "$name: $2 frames a second"; fi
    grep -q '^yulereel: sound through null$' "$tmp/err" || { fail "$name: not the null sound device:"; cat "$tmp/err"; }
}
case_of stream_lo lo ""
case_of module_hi hi s
[ "$failures" -eq 0 ] && echo "the show on the null backend passed"
exit "$failures"
