#!/bin/sh
# Runs a test program as nobody when started as root, whom no file permission holds
# back; as anyone else, as it is. The program is copied into a folder of nobody's own
# first, which is also its temporary folder: the build may lie where nobody cannot go.
set -eu
program=$1
shift
if [ "$(id -u)" -ne 0 ]; then
    exec "$program" "$@"
fi
# Under /tmp, which anyone can pass, whatever TMPDIR says.
work=$(mktemp -d /tmp/tolvane-unprivileged.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/"
chown -R nobody:"$(id -g nobody)" "$work"
status=0
TMPDIR=$work HOME=$work XDG_RUNTIME_DIR=$work XDG_STATE_HOME=$work \
    setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups \
    "$work/$(basename "$program")" "$@" || status=$?
exit "$status"
