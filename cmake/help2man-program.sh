#!/bin/sh
# Stands in, under the program's own name, for the program whose manual page help2man writes:
# runs $MFD_HELP_PROGRAM with a private runtime folder made for the run, and names that folder
# $XDG_RUNTIME_DIR, as a reader sees it, not as it was on the machine that built the page.
# "usage:" is given its capital, the only spelling help2man takes for a synopsis.
set -eu
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
rc=0
XDG_RUNTIME_DIR=$dir "$MFD_HELP_PROGRAM" "$@" >"$dir/out" || rc=$?
sed -e "s|$dir/|\$XDG_RUNTIME_DIR/|g" -e 's/^usage:/Usage:/' "$dir/out"
exit $rc
