#!/bin/sh
# check_layers.sh STACK STAMP MACHINE: fails when a layer library uses a symbol that only a
# library it does not link (one above it, or a sibling) defines, or when a library that does not
# link MACHINE (the platform) reaches a window, a clock or a sound itself: SDL, the codecs, the
# sound server or the C and C++ clocks. Each line of STACK is "name archive allowed-name...", the
# allowed names being every library below `name`.
set -eu
stack=$1
stamp=$2
machine=$3
machine_calls='^(SDL_|openmpt_|mpg123_|pa_|emscripten_)|^(clock_gettime|gettimeofday|time|clock|timespec_get|nanosleep|usleep|sleep)$|^std::chrono::.*_clock::now\(\)$'
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
names=""
while read -r name archive allowed; do
    names="$names $name"
    # A library that cannot be read is a failure, not a library without symbols: nm's status
    # would be lost in the pipe.
    if ! nm -g "$archive" >"$tmp/$name.nm" 2>"$tmp/$name.nm-err"; then
        echo "error: $name: cannot read its archive $archive:" >&2
        sed 's/^/    /' "$tmp/$name.nm-err" >&2
        exit 1
    fi
    # Strong definitions only: inline functions and template instances (W, V) may be in many.
    awk 'NF == 3 && $2 ~ /^[TDBRGSC]$/ { print $3 }' "$tmp/$name.nm" | sort -u >"$tmp/$name.def"
    awk 'NF == 2 && $1 == "U" { print $2 }' "$tmp/$name.nm" | sort -u >"$tmp/$name.undef"
done <"$stack"
status=0
while read -r name archive allowed; do
    for other in $names; do
        [ "$other" = "$name" ] && continue
        case " $allowed " in *" $other "*) continue ;; esac
        bad=$(comm -12 "$tmp/$name.undef" "$tmp/$other.def" | c++filt | head -5)
        if [ -n "$bad" ]; then
            echo "error: $name uses what $other defines, but $other is not below it:" >&2
            echo "$bad" | sed 's/^/    /' >&2
            status=1
        fi
    done
    [ "$name" = "$machine" ] && continue
    case " $allowed " in *" $machine "*) continue ;; esac
    bad=$(c++filt <"$tmp/$name.undef" | grep -E "$machine_calls" | head -5 || true)
    if [ -n "$bad" ]; then
        echo "error: $name reaches the machine itself, which only $machine may:" >&2
        echo "$bad" | sed 's/^/    /' >&2
        status=1
    fi
done <"$stack"
[ "$status" -eq 0 ] && touch "$stamp"
exit "$status"
