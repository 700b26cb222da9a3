#!/usr/bin/env bash
# Checks the Windows installer under Wine, in a Wine prefix of its own: installs
# it silently with "Start at log-in" ticked, shows the files, the Start Menu and
# Startup shortcuts and the uninstall key; starts the installed bridge under Xvfb,
# with settings naming ports that are free here (so that another bridge on 1377
# does not stand in its way), and shows that it listens on 127.0.0.1 at its port
# and answers STAT; asks it to close
# (WM_CLOSE, as taskkill without /F) and shows its status; uninstalls silently and
# shows that no file, shortcut or uninstall key is left, while the user's settings are.
# Takes the installer as its argument; by default the one in build-windows/, made with
# ./build.sh windows when there is none.
set -euo pipefail
cd "$(dirname "$0")/../.."

# wine puts wineserver on the PATH.
scripts/install-missing wine64 wine xvfb xauth iproute2 python3
setup=${1:-}
if [ -z "$setup" ]; then
    if ! compgen -G "build-windows/tolvane-*-setup.exe" >/dev/null; then
        ./build.sh windows
    fi
    setup=$(echo build-windows/tolvane-*-setup.exe)
fi
setup=$(realpath "$setup")
echo "installer: $setup"

wine=/usr/lib/wine/wine64
scratch=$(mktemp -d)
export WINEPREFIX=$scratch/prefix WINEARCH=win64 WINEDEBUG=-all
# No desktop entries in the user's own menu, no offers to install Mono or Gecko.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
xvfb=
cleanup() {
    wineserver -k 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# One display for all: the installer, the bridge's window and the uninstaller.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
xvfb=$!
until [ -s "$scratch/display" ]; do sleep 0.1; done
DISPLAY=:$(cat "$scratch/display")
export DISPLAY

started=$SECONDS
"$wine" wineboot --init
wineserver -w
echo "new Wine prefix ready in $((SECONDS - started))s"

drive=$WINEPREFIX/drive_c
folder="$drive/Program Files/Tolvane"
menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs"
shortcuts=("$menu/Tolvane.lnk" "$menu/StartUp/Tolvane.lnk")
uninstallKey='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvane'
settingsKey='HKCU\Software\Tolvane\Tolvane\Settings'
reg() { "$wine" reg "$@" | tr -d '\r'; }
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

echo "== silent install (/S /STARTUP)"
"$wine" "$setup" /S /STARTUP
wineserver -w
(cd "$folder" && find . -type f | sort)
for shortcut in "${shortcuts[@]}"; do
    [ -f "$shortcut" ] || fail "no shortcut $shortcut"
    echo "shortcut: ${shortcut#"$drive/"}"
done
values=$(reg query "$uninstallKey") || fail "no uninstall key $uninstallKey"
echo "$values"
for value in DisplayName DisplayVersion Publisher UninstallString QuietUninstallString \
    DisplayIcon InstallLocation EstimatedSize; do
    grep -q "^ *$value " <<<"$values" || fail "the uninstall key lacks $value"
done

echo "== the installed bridge, with settings in the registry"
# Two ports free now, below 32768 as the settings take them: the listener's, and
# the plug-in's, where nothing listens.
ports=$(python3 - <<'EOF'
import random, socket

ports = []
while len(ports) < 2:
    port = random.randrange(20000, 32768)
    with socket.socket() as probe:
        try:
            probe.bind(("127.0.0.1", port))
        except OSError:
            continue
    if port not in ports:
        ports.append(port)
print(*ports)
EOF
)
read -r port pluginPort <<<"$ports"
"$wine" reg add "$settingsKey" /v Port /d " $port" /f
"$wine" reg add "$settingsKey" /v unoPort /d "$pluginPort" /f
echo "listener port $port, plug-in port $pluginPort"
# Under Wine the listening socket is held by the prefix's wineserver: the port must
# be free before the bridge starts, so that what answers there is this bridge.
listeners() { ss -ltnpH "sport = :$port"; }
[ -z "$(listeners)" ] || fail "port $port is taken before the bridge starts: $(listeners)"
"$wine" 'C:\Program Files\Tolvane\tolvane.exe' &
bridge=$!
python3 - "$port" <<'EOF'
import socket, sys, time

port = int(sys.argv[1])
deadline = time.monotonic() + 60
while True:
    try:
        link = socket.create_connection(("127.0.0.1", port), timeout=10)
        break
    except OSError:
        if time.monotonic() > deadline:
            sys.exit(f"nothing listens on 127.0.0.1:{port}")
        time.sleep(0.5)
link.sendall(b"STAT\xff")
reply = b""
while not reply.endswith(b"\xff"):
    chunk = link.recv(64)
    if not chunk:
        break
    reply += chunk
print("STAT answered with", reply.hex(" "), repr(reply))
sys.exit(0 if reply == b"^^1001\xff" else "the STAT reply is not ^^1001 and 0xFF")
EOF
listening=$(listeners)
echo "listening: $listening"
grep -q "127\.0\.0\.1:$port .*wineserver" <<<"$listening" || fail "not the bridge under Wine"
"$wine" taskkill /im tolvane.exe
status=0
timeout 30 tail --pid="$bridge" -f /dev/null || fail "the bridge did not end within 30s of WM_CLOSE"
wait "$bridge" || status=$?
echo "status after WM_CLOSE: $status"
[ "$status" -eq 0 ] || fail "the bridge ended with status $status"
[ -z "$(listeners)" ] || fail "port $port still listens after the bridge ended"

echo "== silent uninstall"
"$wine" 'C:\Program Files\Tolvane\uninstall.exe' /S
wineserver -w
[ ! -e "$folder" ] || fail "left behind: $(cd "$folder" && find . | tr '\n' ' ')"
echo "no folder Program Files\\Tolvane"
for shortcut in "${shortcuts[@]}"; do
    [ ! -e "$shortcut" ] || fail "left behind: $shortcut"
done
echo "no Start Menu and no Startup shortcut"
if reg query "$uninstallKey" >/dev/null 2>&1; then
    fail "left behind: $uninstallKey"
fi
echo "no uninstall key"
reg query "$settingsKey" | grep -q ' Port ' || fail "the uninstall removed the user's settings"
echo "the user's settings are still there: $settingsKey"
echo "installer check passed"
