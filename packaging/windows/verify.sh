#!/usr/bin/env bash
# Checks the Windows installer under Wine, in a Wine prefix of its own: installs
# it silently with "Start at log-in" ticked, shows the files, the Start Menu shortcuts,
# the Startup shortcut in the user's own Startup folder (and none for every user) and
# the uninstall key; shows that the manual, with every section of README.md, is
# installed with a Start Menu shortcut to it, and is at the top of the zip beside the
# installer; asks the installed console companion for its version and its help with
# /?; starts the installed bridge under Xvfb on a free port of its own and shows that
# it listens there on 127.0.0.1 and answers STAT; asks it to close (WM_CLOSE, as
# taskkill without /F) and shows its status; uninstalls in place, as a deployment
# tool that waits for the status does, and shows that it ended once only uninstall.exe
# was left, and that no shortcut or uninstall key is left, while the user's settings are.
# Takes the installer as its argument; by default the one in build-windows/, made with
# ./build.sh windows when there is none.
#
# Beside that: the version resources and manifests of what is installed; that a
# first start of the bridge adds nothing to the registry; an install over the first
# while the bridge runs, silently (the bridge closed, its files replaced, one
# uninstall entry, the Startup shortcut kept, the bridge running again) and through
# the pages (the licence a notice with Next, the question before the bridge is
# closed, the finish page that says it runs again); two installs in a row, the first
# with /D=C:\Tolvane, that make one install there; a simulator started from the
# folder beside a running bridge, and a bridge without a window, out of reach of a
# close request as one in another user's session is, that stop the install and the
# uninstall before anything is closed, with a non-zero status and no change; an
# uninstall through its pages while the bridge runs that asks, closes it and leaves
# nothing.
# The pages and message boxes are read and answered by dialog_driver.c, built here.
# Every wait is for a condition, with a generous limit; a failure says what it saw.
set -euo pipefail
cd "$(dirname "$0")/../.."

scripts/install-missing wine64 xvfb xauth iproute2 python3 g++-mingw-w64-x86-64-posix unzip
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

fail() {
    echo "FAILED: $*" >&2
    exit 1
}
# Runs a Windows program to its end, at most 300 s, and sets $status to its status.
run() {
    status=0
    timeout 300 "$wine" "$@" || status=$?
    [ "$status" -ne 124 ] || fail "$* did not end within 300s"
}
# Runs a Windows program that must end with status 0; its output goes to standard output.
must_run() {
    run "$@"
    [ "$status" -eq 0 ] || fail "$* ended with status $status"
}
# Waits (at most 300 s) for every program of the prefix to end.
all_ended() {
    timeout 300 wineserver -w || fail "Wine's programs did not end within 300s after $1:" \
        "$(prefix_programs '' | tr '\n' ' ')"
}

# One display for all: the installer, the bridge's window and the uninstaller.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
xvfb=$!
until [ -s "$scratch/display" ]; do
    kill -0 "$xvfb" 2>/dev/null || fail "Xvfb did not start"
    sleep 0.1
done
DISPLAY=:$(cat "$scratch/display")
export DISPLAY

started=$SECONDS
must_run wineboot --init
all_ended "making the prefix"
echo "new Wine prefix ready in $((SECONDS - started))s"
driver=$scratch/dialog_driver.exe
x86_64-w64-mingw32-gcc-posix -municode -O2 -Wall -Wextra -o "$driver" packaging/windows/dialog_driver.c
# Waits for a page or message box that holds $1 and presses its button $2, printing
# what it shows; "show" for $2 only prints it.
dialog() {
    if [ "$2" = show ]; then
        run "$driver" show "$1"
    else
        run "$driver" press "$1" "$2"
    fi
    [ "$status" -eq 0 ] || fail "no page or message with \"$1\"${3:+ $3} (its windows above)"
}
# From the first page to the Install button: the licence, a notice with Next, and the
# components page, which says whose Startup folder "Start at log-in" uses.
to_install_button() {
    dialog "You need not accept it" "Next >" "(the licence, a notice with Next)"
    dialog "your own Startup folder" "Next >" "(the components page)"
    dialog "Destination Folder" "Install"
}

drive=$WINEPREFIX/drive_c
folder="$drive/Program Files/Tolvane"
menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs"
shortcuts=("$menu/Tolvane.lnk" "$menu/Tolvane manual.lnk")
machineStartup="$menu/StartUp/Tolvane.lnk"
manual="Tolvane manual.html"
uninstallKey='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvane'
settingsKey='HKCU\Software\Tolvane\Tolvane\Settings'
reg() { timeout 300 "$wine" reg "$@" | tr -d '\r'; }
appData=$(timeout 300 "$wine" cmd /c echo %APPDATA% | tr -d '\r')
[[ $appData == *:\\* ]] || fail "no APPDATA folder: $appData"
userStartup="$(winepath -u "$appData")/Microsoft/Windows/Start Menu/Programs/StartUp/Tolvane.lnk"

# --- A running bridge meeting the installer and the uninstaller.
# xwininfo finds the bridge's window on the display.
scripts/install-missing x11-utils
version=$(basename "$setup" | sed -n 's/^tolvane-\(.*\)-win64-setup\.exe$/\1/p')
[ -n "$version" ] || fail "no version in the installer's name $(basename "$setup")"
zip=${setup%-setup.exe}.zip
otherFolder="$drive/Tolvane"
# A port on 127.0.0.1 that nothing else uses: the bridge takes 1 to 32766, below
# Linux's ephemeral ports.
free_port() {
    python3 -c '
import random, socket
while True:
    port = random.randint(20000, 32766)
    with socket.socket() as probe:
        try:
            probe.bind(("127.0.0.1", port))
        except OSError:
            continue
    print(port)
    break'
}
# The listener port of the bridges started below.
seed_free_port() {
    bridgePort=$(free_port)
    reg add "$settingsKey" /v Port /d " $bridgePort" /f >/dev/null ||
        fail "the port $bridgePort could not be stored in $settingsKey"
}
# The Windows programs of this prefix (other Wine prefixes may run on the machine
# too), as "pid command line", whose command line starts with $1 (any letter case).
prefix_programs() {
    local pid line
    for pid in $(pgrep -f . || true); do
        { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -xF "WINEPREFIX=$WINEPREFIX" >/dev/null || continue
        # Wine's, not this script's own commands, which share its environment.
        [[ $(readlink "/proc/$pid/exe" 2>/dev/null) == */wine* ]] || continue
        line=$({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null) || continue
        [[ ${line,,} == "${1,,}"* ]] && echo "$pid $line"
    done
    return 0
}
bridge_pids() { prefix_programs "$1\\tolvane.exe" | cut -d' ' -f1 | xargs; }
windows_shown() { xwininfo -root -tree | grep -c '"Tolvane.exe"' || true; }
# Waits until a bridge from Windows folder $1 other than those in $2 runs and shows
# its window; sets $running to its pid.
bridge_started() {
    local deadline=$((SECONDS + 120)) pid
    while :; do
        for pid in $(bridge_pids "$1"); do
            [[ " $2 " == *" $pid "* ]] || { running=$pid; }
        done
        if [ -n "${running:-}" ] && [ "$(windows_shown)" -gt 0 ]; then
            return 0
        fi
        ((SECONDS < deadline)) || fail "no new bridge from $1 with its window within 120s;" \
            "bridges: $(bridge_pids "$1"), not new: $2; windows: $(windows_shown)"
        sleep 0.2
    done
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
    local deadline=$((SECONDS + 120))
    until "${ready[@]}" | grep -F "$sign" >/dev/null; do
        kill -0 "$running" 2>/dev/null || fail "the bridge from $from ended at its start"
        ((SECONDS < deadline)) || fail "the bridge from $from not ready within 120s"
        sleep 0.2
    done
}
# Waits for the bridge $running to end, with status $1 (0 by default; "any" after a
# forced end, whose status Wine does not keep as Windows does, or for a bridge not
# started here). On a busy machine Wine can end a process that is ending on its own
# with SIGKILL, before its own exit: that status (137) counts as 0.
bridge_ended() {
    timeout 120 tail --pid="$running" -f /dev/null || fail "the bridge $running did not end within 120s"
    local status=0
    wait "$running" 2>/dev/null || status=$?
    if [ "${1:-0}" = 0 ] && [ "$status" -eq 137 ]; then
        echo "the bridge ended, with SIGKILL's status 137: Wine's end of an ending process"
        return
    fi
    [ "${1:-0}" = any ] || [ "$status" -eq "${1:-0}" ] ||
        fail "the bridge ended with status $status, not ${1:-0}"
    echo "the bridge ended with status $status"
}
# Closes the bridge $running as taskkill without /F does, and waits for its end.
close_bridge() {
    must_run taskkill /im tolvane.exe
    bridge_ended "$@"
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
    [[ -f "$2/tolvane.exe" && -f "$2/uninstall.exe" ]] || fail "no programs in $1: $(ls "$2" | xargs)"
    local entries
    entries=$(reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s |
        grep -c '^ *DisplayName .* Tolvane$' || true)
    [ "$entries" -eq 1 ] || fail "$entries uninstall entries named Tolvane"
    reg query "$uninstallKey" /v InstallLocation | grep -F "$1" >/dev/null ||
        fail "the uninstall entry does not name $1: $(reg query "$uninstallKey" /v InstallLocation)"
    [ -f "${shortcuts[0]}" ] || fail "no Start Menu shortcut"
    echo "one install, in $1, with one uninstall entry and the Start Menu shortcut"
}
# The files of folder $1 with their checksums: what "nothing changed" compares.
contents() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 md5sum); }
# Marks the installed bridge of folder $1 as not the installer's own (a PE file runs
# with bytes after its end), so that an install over it shows by content.
mark_bridge() { printf 'not from the installer' >>"$1/tolvane.exe"; }
# Whether folder $1 holds the installer's own bridge: the zip's, or else unmarked.
installers_bridge() {
    if [ -f "$zip" ]; then
        unzip -p "$zip" "$(basename "${zip%.zip}")/tolvane.exe" | cmp -s - "$1/tolvane.exe"
    else
        [ "$(tail -c 22 "$1/tolvane.exe")" != 'not from the installer' ]
    fi
}
# Whether the uninstaller's copy in the temporary folder, for C:\Tolvane, runs: its
# Linux process, of this Wine prefix.
copy_runs() {
    prefix_programs '' | grep -F 'Un.exe /S _?=C:\Tolvane' >/dev/null
}
# The registry keys under HKCU\Software\Tolvane, with their values.
user_keys() {
    local keys
    if keys=$(reg query 'HKCU\Software\Tolvane' /s 2>/dev/null); then
        echo "$keys"
    fi
}

echo "== silent install (/S /STARTUP)"
must_run "$setup" /S /STARTUP
all_ended "the install"
[ -d "$folder" ] || fail "no folder Program Files\\Tolvane after the install"
(cd "$folder" && find . -type f | sort)
for shortcut in "${shortcuts[@]}" "$userStartup"; do
    [ -f "$shortcut" ] || fail "no shortcut $shortcut"
    echo "shortcut: ${shortcut#"$drive/"}"
done
[ ! -e "$machineStartup" ] || fail "a Startup shortcut for every user: $machineStartup"
echo "start at log-in is the user's own: no Startup shortcut for every user"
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
grep -qaF "$manual" "${shortcuts[1]}" || fail "the shortcut ${shortcuts[1]#"$drive/"} does not name $manual"
echo "the Start Menu shortcut Tolvane manual leads to it"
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
close_bridge
after=$(user_keys)
[ "$before" = "$after" ] || fail "HKCU\\Software\\Tolvane changed (+ new, - gone):" \
    "$(diff --new-line-format='+%L' --old-line-format='-%L' --unchanged-line-format='' \
        <(echo "$before") <(echo "$after") | tr '\n' ' ')"
echo "HKCU\\Software\\Tolvane as before: ${after:-no key}"

echo "== the installed console companion"
for argument in --version '/?'; do
    companion=$(timeout 300 "$wine" 'C:\Program Files\Tolvane\tolvane-cli.exe' "$argument" | tr -d '\r') ||
        fail "tolvane-cli.exe $argument ended with status $?: $companion"
    echo "tolvane-cli.exe $argument: $(head -1 <<<"$companion")"
done
[[ $(head -1 <<<"$companion") == "Usage: tolvane [Qt options]" ]] || fail "not the help: $companion"
companion=$(timeout 300 "$wine" 'C:\Program Files\Tolvane\tolvane-cli.exe' --version | tr -d '\r')
[[ $companion =~ ^tolvane\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "not a version line: $companion"

echo "== the installed bridge"
# A port of its own, so that another bridge on 1377 does not stand in its way. Under
# Wine the listening socket is held by the prefix's wineserver: the port must be free
# before the bridge starts, so that what answers there is this bridge.
seed_free_port
listeners() { ss -ltnpH "sport = :$bridgePort"; }
[ -z "$(listeners)" ] || fail "port $bridgePort is taken before the bridge starts: $(listeners)"
"$wine" 'C:\Program Files\Tolvane\tolvane.exe' &
running=$!
python3 - "$bridgePort" <<'EOF'
import socket, sys, time

port = int(sys.argv[1])
deadline = time.monotonic() + 120
while True:
    try:
        link = socket.create_connection(("127.0.0.1", port), timeout=30)
        break
    except OSError as error:
        if time.monotonic() > deadline:
            sys.exit(f"nothing listens on 127.0.0.1:{port} within 120 s: {error}")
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
grep -q "127\.0\.0\.1:$bridgePort .*wineserver" <<<"$listening" || fail "not the bridge under Wine: $listening"
close_bridge
[ -z "$(listeners)" ] || fail "port $bridgePort still listens after the bridge ended: $(listeners)"

echo "== silent install over the first while the bridge runs: replaced, and running again"
seed_free_port
mark_bridge "$folder"
start_bridge 'C:\Program Files\Tolvane'
old=$running
run "$setup" /S
[ "$status" -eq 0 ] || fail "the install over the first ended with status $status"
bridge_ended
installers_bridge "$folder" || fail "tolvane.exe is not the installer's: it was not replaced"
echo "tolvane.exe replaced"
one_install_in 'C:\Program Files\Tolvane' "$folder"
[ -f "$userStartup" ] || fail "the Startup shortcut of the first install's /STARTUP is gone"
echo "the Startup shortcut kept"
running=
bridge_started 'C:\Program Files\Tolvane' "$old"
echo "the bridge runs again: $(prefix_programs 'C:\Program Files\Tolvane\tolvane.exe')"
close_bridge any
all_ended "the bridge started again"

echo "== install through its pages over the running bridge: asked first, running again"
seed_free_port
mark_bridge "$folder"
start_bridge 'C:\Program Files\Tolvane'
old=$running
"$wine" "$setup" &
setupRun=$!
to_install_button
dialog "Setup closes it to replace its files" show
[ "$(bridge_pids 'C:\Program Files\Tolvane')" = "$old" ] ||
    fail "the bridge did not run alone while Setup asked: $(bridge_pids 'C:\Program Files\Tolvane'), not $old"
echo "asked while the bridge still runs"
dialog "Setup closes it to replace its files" OK
bridge_ended
dialog "has been started again" Finish "(the finish page)"
timeout 120 tail --pid="$setupRun" -f /dev/null || fail "Setup did not end within 120s of Finish"
wait "$setupRun" || fail "Setup ended with status $?"
installers_bridge "$folder" || fail "tolvane.exe is not the installer's: it was not replaced"
running=
bridge_started 'C:\Program Files\Tolvane' "$old"
echo "replaced, and the bridge runs again: $(prefix_programs 'C:\Program Files\Tolvane\tolvane.exe')"

echo "== a simulator from the folder beside the bridge: the install asks nothing, closes nothing"
bridge=$running
before=$(contents "$folder")
"$wine" 'C:\Program Files\Tolvane\tolvane-plugin.exe' --port "$(free_port)" >/dev/null 2>&1 &
simulator=$!
deadline=$((SECONDS + 120))
until [ -n "$(prefix_programs 'C:\Program Files\Tolvane\tolvane-plugin.exe')" ]; do
    kill -0 "$simulator" 2>/dev/null || fail "the plug-in simulator ended at its start"
    ((SECONDS < deadline)) || fail "the plug-in simulator did not start within 120s"
    sleep 0.2
done
"$wine" "$setup" &
setupRun=$!
to_install_button
dialog "tolvane-plugin.exe is running from C:\\Program Files\\Tolvane, where Setup cannot close it" Cancel
dialog "Nothing has been closed or changed." Cancel "(the last page)"
status=0
timeout 120 tail --pid="$setupRun" -f /dev/null || fail "Setup did not end within 120s of Cancel"
wait "$setupRun" || status=$?
[ "$status" -ne 0 ] || fail "Setup ended with status 0 when stopped"
run "$setup" /S
echo "silent install: status $status"
[ "$status" -ne 0 ] || fail "the silent install ended with status 0 beside the simulator"
[ "$(bridge_pids 'C:\Program Files\Tolvane')" = "$bridge" ] ||
    fail "the bridge $bridge was closed: bridges now $(bridge_pids 'C:\Program Files\Tolvane')"
[ "$(contents "$folder")" = "$before" ] || fail "files changed: $(diff <(echo "$before") <(contents "$folder") | xargs)"
echo "the bridge still runs, no file changed"
kill "$simulator"
wait "$simulator" 2>/dev/null || true
close_bridge any
all_ended "the bridge and the simulator"

echo "== uninstall as a deployment tool runs it (in place), settings in the registry"
seed_free_port
# Run as given (quotes and all, a folder with blanks), it ends once the uninstall has,
# with its status, and leaves uninstall.exe and the folder to its caller.
run "$driver" run '"C:\Program Files\Tolvane\uninstall.exe" /S _?=C:\Program Files\Tolvane'
[ "$status" -eq 0 ] || fail "the uninstall in place ended with status $status"
left=$(cd "$folder" && find . | sort | xargs)
[ "$left" = ". ./uninstall.exe" ] || fail "left when it ended: $left, not only uninstall.exe"
echo "when it ended, only uninstall.exe was left"
rm "$folder/uninstall.exe"
rmdir "$folder"
all_ended "the uninstall"
for shortcut in "${shortcuts[@]}" "$userStartup"; do
    [ ! -e "$shortcut" ] || fail "left behind: $shortcut"
done
echo "no Start Menu shortcut (bridge or manual) and no Startup shortcut"
if reg query "$uninstallKey" >/dev/null 2>&1; then
    fail "left behind: $uninstallKey"
fi
echo "no uninstall key"
reg query "$settingsKey" | grep ' Port ' >/dev/null || fail "the uninstall removed the user's settings"
echo "the user's settings are still there: $settingsKey"

echo "== two installs in a row, the first with /D=C:\\Tolvane: one install"
must_run "$setup" /S '/D=C:\Tolvane'
must_run "$setup" /S
all_ended "the installs"
one_install_in 'C:\Tolvane' "$otherFolder"

echo "== a bridge out of reach of a close request stops the install and the uninstall"
# Without a window (offscreen) the bridge stands for one in another user's session.
seed_free_port
start_bridge 'C:\Tolvane' -platform offscreen
before=$(contents "$otherFolder")
run "$setup" /S
echo "silent install: status $status"
[ "$status" -ne 0 ] || fail "the install ended with status 0 while tolvane.exe could not be replaced"
# In place ("_?=", which takes no quotes: Wine would quote a folder with spaces), so
# that the status is the uninstaller's own.
run 'C:\Tolvane\uninstall.exe' /S '_?=C:\Tolvane'
echo "silent uninstall in place: status $status"
[ "$status" -ne 0 ] || fail "the uninstall ended with status 0 while tolvane.exe could not be removed"
# As Apps & Features runs it: the uninstaller hands over to a copy of itself in the
# temporary folder, started before it ends, whose end is waited for here.
must_run 'C:\Tolvane\uninstall.exe' /S
deadline=$((SECONDS + 120))
while copy_runs; do
    ((SECONDS < deadline)) || fail "the uninstaller's copy did not end within 120s:" \
        "$(prefix_programs '' | grep -F Un.exe)"
    sleep 0.2
done
echo "the uninstaller's copy (Un.exe) ended"
[ "$(contents "$otherFolder")" = "$before" ] ||
    fail "files changed: $(diff <(echo "$before") <(contents "$otherFolder") | xargs)"
one_install_in 'C:\Tolvane' "$otherFolder"
echo "nothing changed"
must_run taskkill /f /im tolvane.exe
bridge_ended any

echo "== uninstall through its pages while the bridge runs: asked first"
seed_free_port
start_bridge 'C:\Tolvane'
old=$running
must_run 'C:\Tolvane\uninstall.exe'
dialog "Click Uninstall to start the uninstallation" Uninstall "(the uninstaller's first page)"
dialog "The uninstaller closes it to remove it" show
[ "$(bridge_pids 'C:\Tolvane')" = "$old" ] ||
    fail "the bridge did not run alone while the uninstaller asked: $(bridge_pids 'C:\Tolvane'), not $old"
echo "asked while the bridge still runs"
dialog "The uninstaller closes it to remove it" OK
bridge_ended
dialog "Uninstallation Complete" Close "(the uninstaller's last page)"
all_ended "the uninstall"
[ -z "$(tolvane_folders)" ] || fail "left behind: $(tolvane_folders | xargs)"
for shortcut in "${shortcuts[@]}" "$userStartup"; do
    [ ! -e "$shortcut" ] || fail "left behind: $shortcut"
done
if reg query "$uninstallKey" >/dev/null 2>&1; then
    fail "left behind: $uninstallKey"
fi
echo "no folder, shortcut or uninstall key left"
echo "installer check passed"
