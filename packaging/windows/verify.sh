#!/usr/bin/env bash
# Checks the Windows installer under Wine, in a Wine prefix of its own: installs
# it silently with "Start at log-in" ticked, shows the files, the Start Menu and
# Startup shortcuts and the uninstall key; shows that the manual, with every section
# of README.md, is installed with a Start Menu shortcut to it, and is at the top of
# the zip beside the installer; asks the installed console companion for
# its version; starts the installed bridge under Xvfb on a free port of its own and
# shows that it listens there on 127.0.0.1 and answers STAT; asks it to close
# (WM_CLOSE, as taskkill without /F) and shows its status; uninstalls silently and
# shows that no file, shortcut or uninstall key is left, while the user's settings are.
# Takes the installer as its argument; by default the one in build-windows/, made with
# ./build.sh windows when there is none.
#
# Beside that: the version resources and manifests of what is installed; that a
# first start of the bridge adds nothing to the registry; an install over the first
# while the bridge runs (the bridge asked to close, its files replaced in place, one
# uninstall entry, the Startup shortcut kept); two installs in a row, the first with
# /D=C:\Tolvane, that make one install there; a bridge without a window, out of
# reach of a close request as one in another user's session is, that stops the
# install and the uninstall with a non-zero status and no change; an uninstall
# while the bridge runs that closes it and leaves nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."

scripts/install-missing wine64 xvfb xauth iproute2 python3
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
shortcuts=("$menu/Tolvane.lnk" "$menu/StartUp/Tolvane.lnk" "$menu/Tolvane manual.lnk")
manual="Tolvane manual.html"
uninstallKey='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvane'
settingsKey='HKCU\Software\Tolvane\Tolvane\Settings'
reg() { "$wine" reg "$@" | tr -d '\r'; }
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# --- A running bridge meeting the installer and the uninstaller.
# xwininfo finds the bridge's window on the display.
scripts/install-missing x11-utils
version=$(basename "$setup" | sed -n 's/^tolvane-\(.*\)-win64-setup\.exe$/\1/p')
[ -n "$version" ] || fail "no version in the installer's name $(basename "$setup")"
otherFolder="$drive/Tolvane"
# A listener port for the bridges started below that nothing else uses: the bridge
# takes 1 to 32766, below Linux's ephemeral ports.
seed_free_port() {
    bridgePort=$(python3 -c '
import random, socket
while True:
    port = random.randint(20000, 32766)
    with socket.socket() as probe:
        try:
            probe.bind(("127.0.0.1", port))
        except OSError:
            continue
    print(port)
    break')
    "$wine" reg add "$settingsKey" /v Port /d " $bridgePort" /f >/dev/null
}
# Starts the bridge from Windows folder $1 (more arguments go to it) and waits for
# its window, or with "-platform offscreen" for its listener on the seeded port.
start_bridge() {
    local from=$1
    shift
    local ready=(xwininfo -root -tree)
    local sign='"Tolvane.exe"'
    if [ "${1:-}" = -platform ]; then
        ready=(ss -ltnH "sport = :$bridgePort")
        sign=LISTEN
    fi
    "$wine" "$from\\tolvane.exe" "$@" &
    running=$!
    local deadline=$((SECONDS + 60))
    until "${ready[@]}" | grep -q "$sign"; do
        kill -0 "$running" 2>/dev/null || fail "the bridge from $from ended at its start"
        ((SECONDS < deadline)) || fail "the bridge from $from not ready within 60s"
        sleep 0.2
    done
}
# Waits for the bridge of start_bridge to end, with status $1 (0 by default; "any"
# after a forced end, whose status Wine does not keep as Windows does).
bridge_ended() {
    timeout 30 tail --pid="$running" -f /dev/null || fail "the bridge did not end within 30s"
    local status=0
    wait "$running" || status=$?
    [ "${1:-0}" = any ] || [ "$status" -eq "${1:-0}" ] ||
        fail "the bridge ended with status $status, not ${1:-0}"
    echo "the bridge ended with status $status"
}
# Every Tolvane folder that exists, as found in the file system.
tolvane_folders() {
    local candidate
    for candidate in "$folder" "$otherFolder"; do
        [ ! -e "$candidate" ] || echo "${candidate#"$drive/"}"
    done
}
# Exactly one install, in Windows folder $1 (found as $2 here): its files, one
# uninstall entry naming it and the Start Menu shortcut.
one_install_in() {
    [ "$(tolvane_folders)" = "${2#"$drive/"}" ] || fail "Tolvane folders: $(tolvane_folders | xargs)"
    [[ -f "$2/tolvane.exe" && -f "$2/uninstall.exe" ]] || fail "no programs in $1"
    local entries
    entries=$(reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s |
        grep -c '^ *DisplayName .* Tolvane$' || true)
    [ "$entries" -eq 1 ] || fail "$entries uninstall entries named Tolvane"
    reg query "$uninstallKey" /v InstallLocation | grep -qF "$1" ||
        fail "the uninstall entry does not name $1"
    [ -f "${shortcuts[0]}" ] || fail "no Start Menu shortcut"
    echo "one install, in $1, with one uninstall entry and the Start Menu shortcut"
}
# Whether the uninstaller's copy in the temporary folder, for C:\Tolvane, runs: its
# Linux process, of this Wine prefix.
copy_runs() {
    local pid
    for pid in $(pgrep -f '\\Un\.exe /S _\?=C:\\Tolvane' || true); do
        if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
            return 0
        fi
    done
    return 1
}
# The registry keys under HKCU\Software\Tolvane, with their values.
user_keys() {
    local keys
    if keys=$(reg query 'HKCU\Software\Tolvane' /s 2>/dev/null); then
        echo "$keys"
    fi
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

echo "== the manual, made from docs/manual.md, in the install and the zip"
[ -f "$folder/$manual" ] || fail "no $manual in Program Files\\Tolvane"
[ -f "$folder/Tolvane protocol.html" ] || fail "no Tolvane protocol.html, which the manual links to"
sections=0
while IFS= read -r heading; do
    heading=$(sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g' <<<"$heading")
    grep -qF ">$heading</h2>" "$folder/$manual" || fail "the installed manual has no section $heading"
    sections=$((sections + 1))
done < <(python3 -B packaging/make_manual.py sections docs/manual.md -)
echo "$manual holds the $sections sections of the Windows manual"
grep -qaF "$manual" "${shortcuts[2]}" || fail "the shortcut ${shortcuts[2]#"$drive/"} does not name $manual"
echo "the Start Menu shortcut Tolvane manual leads to it"
zip=${setup%-setup.exe}.zip
if [ -f "$zip" ]; then
    python3 - "$zip" "$(basename "${zip%.zip}")/$manual" <<'EOF'
import sys, zipfile

names = zipfile.ZipFile(sys.argv[1]).namelist()
sys.exit(0 if sys.argv[2] in names else f"no {sys.argv[2]} in {sys.argv[1]}")
EOF
    echo "$(basename "$zip") holds $manual at its top"
fi

echo "== version resources and manifests of the installed programs and the installer"
installed=()
for program in "$folder"/*.exe; do
    [ "$(basename "$program")" = uninstall.exe ] || installed+=("$program")
done
scripts/check-windows-resources "$version" "${installed[@]}" --installers "$folder/uninstall.exe" "$setup"

echo "== starting and closing the bridge adds nothing to the registry"
# Reading the settings must make no key: a first start leaves the registry as it was.
before=$(user_keys)
start_bridge 'C:\Program Files\Tolvane'
"$wine" taskkill /im tolvane.exe
bridge_ended
after=$(user_keys)
[ "$before" = "$after" ] || fail "HKCU\\Software\\Tolvane changed (+ new, - gone):" \
    "$(diff --new-line-format='+%L' --old-line-format='-%L' --unchanged-line-format='' \
        <(echo "$before") <(echo "$after") | tr '\n' ' ')"
echo "HKCU\\Software\\Tolvane as before: ${after:-no key}"

echo "== the installed console companion"
companion=$("$wine" 'C:\Program Files\Tolvane\tolvane-cli.exe' --version | tr -d '\r') ||
    fail "tolvane-cli.exe --version ended with status $?"
echo "tolvane-cli.exe --version: $companion"
[[ $companion =~ ^tolvane\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "not a version line: $companion"

echo "== the installed bridge"
# A port of its own, so that another bridge on 1377 does not stand in its way. Under
# Wine the listening socket is held by the prefix's wineserver: the port must be free
# before the bridge starts, so that what answers there is this bridge.
seed_free_port
listeners() { ss -ltnpH "sport = :$bridgePort"; }
[ -z "$(listeners)" ] || fail "port $bridgePort is taken before the bridge starts: $(listeners)"
"$wine" 'C:\Program Files\Tolvane\tolvane.exe' &
bridge=$!
python3 - "$bridgePort" <<'EOF'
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
grep -q "127\.0\.0\.1:$bridgePort .*wineserver" <<<"$listening" || fail "not the bridge under Wine"
"$wine" taskkill /im tolvane.exe
status=0
timeout 30 tail --pid="$bridge" -f /dev/null || fail "the bridge did not end within 30s of WM_CLOSE"
wait "$bridge" || status=$?
echo "status after WM_CLOSE: $status"
[ "$status" -eq 0 ] || fail "the bridge ended with status $status"
[ -z "$(listeners)" ] || fail "port $bridgePort still listens after the bridge ended"

echo "== silent install over the first while the bridge runs: replaced in place"
seed_free_port
start_bridge 'C:\Program Files\Tolvane'
inode=$(stat -c %i "$folder/tolvane.exe")
status=0
"$wine" "$setup" /S || status=$?
[ "$status" -eq 0 ] || fail "the install over the first ended with status $status"
bridge_ended
timeout 60 wineserver -w || fail "Wine's programs did not end within 60s of the install"
[ "$(stat -c %i "$folder/tolvane.exe")" != "$inode" ] || fail "tolvane.exe was not replaced"
echo "tolvane.exe replaced"
one_install_in 'C:\Program Files\Tolvane' "$folder"
[ -f "${shortcuts[1]}" ] || fail "the Startup shortcut of the first install's /STARTUP is gone"
echo "the Startup shortcut kept"

echo "== silent uninstall, with settings in the registry"
seed_free_port
"$wine" 'C:\Program Files\Tolvane\uninstall.exe' /S
wineserver -w
[ ! -e "$folder" ] || fail "left behind: $(cd "$folder" && find . | tr '\n' ' ')"
echo "no folder Program Files\\Tolvane"
for shortcut in "${shortcuts[@]}"; do
    [ ! -e "$shortcut" ] || fail "left behind: $shortcut"
done
echo "no Start Menu shortcut (bridge or manual) and no Startup shortcut"
if reg query "$uninstallKey" >/dev/null 2>&1; then
    fail "left behind: $uninstallKey"
fi
echo "no uninstall key"
reg query "$settingsKey" | grep -q ' Port ' || fail "the uninstall removed the user's settings"
echo "the user's settings are still there: $settingsKey"

echo "== two installs in a row, the first with /D=C:\\Tolvane: one install"
"$wine" "$setup" /S '/D=C:\Tolvane'
"$wine" "$setup" /S
wineserver -w
one_install_in 'C:\Tolvane' "$otherFolder"

echo "== a bridge out of reach of a close request stops the install and the uninstall"
# Without a window (offscreen) the bridge stands for one in another user's session.
seed_free_port
start_bridge 'C:\Tolvane' -platform offscreen
inode=$(stat -c %i "$otherFolder/tolvane.exe")
files=$(cd "$otherFolder" && find . -type f | wc -l)
status=0
"$wine" "$setup" /S || status=$?
echo "silent install: status $status"
[ "$status" -ne 0 ] || fail "the install ended with status 0 while tolvane.exe could not be replaced"
# In place ("_?=", which takes no quotes and so no folder with spaces), so that the
# status is the uninstaller's own.
status=0
"$wine" 'C:\Tolvane\uninstall.exe' /S '_?=C:\Tolvane' || status=$?
echo "silent uninstall in place: status $status"
[ "$status" -ne 0 ] || fail "the uninstall ended with status 0 while tolvane.exe could not be removed"
# As Apps & Features runs it: the uninstaller hands over to a copy of itself in the
# temporary folder, whose end is waited for here.
"$wine" 'C:\Tolvane\uninstall.exe' /S
deadline=$((SECONDS + 60))
until copy_runs; do
    ((SECONDS < deadline)) || fail "no copy of the uninstaller (Un.exe) started within 60s"
    sleep 0.1
done
while copy_runs; do
    ((SECONDS < deadline)) || fail "the uninstaller's copy did not end within 60s"
    sleep 0.2
done
echo "the uninstaller's copy (Un.exe) ended"
[ "$(stat -c %i "$otherFolder/tolvane.exe")" = "$inode" ] || fail "tolvane.exe was changed"
[ "$(cd "$otherFolder" && find . -type f | wc -l)" -eq "$files" ] || fail "files of the install went"
one_install_in 'C:\Tolvane' "$otherFolder"
echo "nothing changed"
"$wine" taskkill /f /im tolvane.exe
bridge_ended any

echo "== silent uninstall while the bridge runs"
seed_free_port
start_bridge 'C:\Tolvane'
"$wine" 'C:\Tolvane\uninstall.exe' /S
bridge_ended
timeout 60 wineserver -w || fail "Wine's programs did not end within 60s of the uninstall"
[ -z "$(tolvane_folders)" ] || fail "left behind: $(tolvane_folders | xargs)"
for shortcut in "${shortcuts[@]}"; do
    [ ! -e "$shortcut" ] || fail "left behind: $shortcut"
done
if reg query "$uninstallKey" >/dev/null 2>&1; then
    fail "left behind: $uninstallKey"
fi
echo "no folder, shortcut or uninstall key left"
echo "installer check passed"
