#!/usr/bin/env bash
# Makes the .deb with ./build.sh package, checks it with lintian (no error, no
# warning) and that its Depends hold the X11 platform plug-in, installs it without
# recommended packages, runs the installed bridge under Xvfb for a few seconds
# (screenshot to build/installed.png when ImageMagick is there), checks that it
# listens on port 1377 and ends with status 0 on SIGTERM, then removes the package.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi

scripts/install-missing lintian xvfb xauth iproute2
./build.sh package
package=$(ls build/tolvane_*.deb)

lintian --fail-on error,warning "$package"
echo "lintian: no errors, no warnings"

plugin_package=$(dpkg -S qt6/plugins/platforms/libqxcb.so | cut -d: -f1)
depends=$(dpkg-deb -f "$package" Depends)
if ! grep -Eq "(^|, )$plugin_package( |,|$)" <<<"$depends"; then
    echo "Depends lack $plugin_package, which holds the X11 platform plug-in: $depends" >&2
    exit 1
fi
echo "Depends hold the X11 platform plug-in's package: $plugin_package"

"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    "./$package"
trap '"${sudo[@]}" apt-get remove -y tolvane' EXIT
tolvane --version

XDG_CONFIG_HOME=$(mktemp -d)
# The bridge's log goes there too, not into the home folder of whoever checks.
XDG_STATE_HOME=$XDG_CONFIG_HOME
export XDG_CONFIG_HOME XDG_STATE_HOME
# With an empty settings store the bridge listens on 127.0.0.1:1377.
xvfb-run -a -s "-screen 0 640x480x24" bash -c '
    tolvane &
    bridge=$!
    sleep 3
    if command -v import >/dev/null; then
        import -window root build/installed.png
    fi
    listening=$(ss -ltnpH "sport = :1377" | grep "pid=$bridge," || true)
    kill -TERM "$bridge"
    status=0
    wait "$bridge" || status=$?
    echo "listening: ${listening:-nothing on port 1377}; status after SIGTERM: $status"
    [ -n "$listening" ] && [ "$status" -eq 0 ]
'
rm -rf "$XDG_CONFIG_HOME"
