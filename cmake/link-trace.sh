#!/bin/sh
# Runs a link whose linker was given --trace, keeping the files it names (one a line, an
# archive's member in parentheses) in OUT for scripts/notices; any other output passes through.
# Usage: link-trace.sh OUT COMMAND...
set -eu
out=$1
shift
"$@" >"$out.log"
grep -E '\.(o|a|obj)(\(.*\))?$' "$out.log" >"$out" || true
grep -vE '\.(o|a|obj)(\(.*\))?$' "$out.log" || true
rm -f "$out.log"
