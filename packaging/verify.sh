#!/usr/bin/env bash
# Makes the .deb with ./build.sh package, checks it with lintian (no error, no
# warning) and that its Depends hold the X11 platform plug-in, installs it without
# recommended packages, checks that it holds the README, runs the installed bridge
# as its desktop entry starts it, under Xvfb, (screenshot to
# build/installed.png when ImageMagick is there), and as its systemd user unit starts
# it, without a display; checks that each listens on port 1377 and ends with status
# 0 on SIGTERM, then removes the package.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi

scripts/install-missing lintian xvfb xauth iproute2 systemd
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

zcmp /usr/share/doc/tolvane/README.md.gz README.md
echo "/usr/share/doc/tolvane holds the README"

XDG_CONFIG_HOME=$(mktemp -d)
# The bridge's log goes there too, not into the home folder of whoever checks.
XDG_STATE_HOME=$XDG_CONFIG_HOME
export XDG_CONFIG_HOME XDG_STATE_HOME
# Starts the bridge with the command given, checks that it listens on 127.0.0.1:1377
# within 30 s, as it does with an empty settings store, and that SIGTERM ends it
# with status 0.
listens_and_stops() {
    "$@" &
    local bridge=$! status=0 listening="" tries=0
    while [ -z "$listening" ] && ((tries++ < 300)); do
        sleep 0.1
        listening=$(ss -ltnpH "sport = :1377" | grep "pid=$bridge," || true)
    done
    if [ -n "${DISPLAY:-}" ] && command -v import >/dev/null; then
        sleep 1 # the window's first paint
        import -window root build/installed.png
    fi
    kill -TERM "$bridge"
    wait "$bridge" || status=$?
    echo "$*: ${listening:-nothing on port 1377}; status after SIGTERM: $status"
    [ -n "$listening" ] && [ "$status" -eq 0 ]
}

# As a desktop session (or its autostart) opens it: the desktop entry's command.
read -ra desktop_command < <(sed -n 's/^Exec=//p' /usr/share/applications/tolvane.desktop)
xvfb-run -a -s "-screen 0 640x480x24" \
    bash -c "$(declare -f listens_and_stops); "'listens_and_stops "$@"' _ "${desktop_command[@]}"

# The user unit's command, without a display; systemd finds nothing wrong in the unit.
unit=/usr/lib/systemd/user/tolvane.service
systemd-analyze verify "$unit"
read -ra unit_command < <(sed -n 's/^ExecStart=//p' "$unit")
(unset DISPLAY WAYLAND_DISPLAY && listens_and_stops "${unit_command[@]}")
rm -rf "$XDG_CONFIG_HOME"
