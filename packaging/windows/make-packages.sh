#!/usr/bin/env bash
# make-packages.sh BUILD VERSION PUBLISHER COPYRIGHT, run by the cross-build's target
# windows_packages (cmake/Packaging.cmake), which gives the project's values and has
# written the source archive of the same version first, as licences/SOURCE.txt says.
# Makes the Windows packages from the cross-build in BUILD: the
# installer <build>/tolvane-<version>-win64-setup.exe (NSIS, tolvane.nsi) and the
# portable <build>/tolvane-<version>-win64.zip, both holding the same files: the
# bridge, its console companion and the two simulators (stripped), the manual (made
# from README.md), LICENSE.txt and the licences of what is linked into them. The
# installer adds
# uninstall.exe, which uninstaller.nsi's maker writes when run under Wine (prefix
# <build>/wine-package), and Start Menu shortcuts to the bridge and the manual.
# Checks the version resource and manifest of every program it ships.
set -euo pipefail
cd "$(dirname "$0")/../.."
source=$(pwd)
(($# == 4)) || {
    echo "usage: $0 BUILD VERSION PUBLISHER COPYRIGHT (cmake --build BUILD --target windows_packages)" >&2
    exit 2
}
build=$(realpath "$1")
version=$2
publisher=$3
copyright=$4
# The installer and the uninstaller find the bridge's window by its caption.
caption=$(sed -n 's/.*kWindowCaption = "\(.*\)";/\1/p' ui/control_table.h)
[ -n "$caption" ] || {
    echo "$0: no kWindowCaption in ui/control_table.h" >&2
    exit 1
}
name=tolvane-$version-win64
stage=$build/package/$name
# Those of an earlier version go, so that the folder holds one of each.
rm -rf "$build/package" "$build"/tolvane-*-win64-setup.exe "$build"/tolvane-*-win64.zip
mkdir -p "$stage/licences"

for program in tolvane tolvane-cli tolvane-host tolvane-plugin; do
    x86_64-w64-mingw32-strip -o "$stage/$program.exe" "$build/bin/$program.exe"
done
# Text files with Windows line ends, for Notepad and the installer's licence page.
crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }
crlf LICENSE "$stage/LICENSE.txt"
manual="Tolvane manual.html"
protocol="Tolvane protocol.html"
python3 -B packaging/make_manual.py html docs/manual.md "$stage/$manual" \
    --title "Tolvane $version manual" --link protocol.md="$protocol"
python3 -B packaging/make_manual.py html docs/protocol.md "$stage/$protocol" \
    --title "Tolvane $version protocol notes"
for text in packaging/windows/licences/*.txt; do
    crlf "$text" "$stage/licences/$(basename "$text")"
done

# The uninstaller removes exactly the files staged here, deepest folders last; the
# installer and the uninstaller look for these programs running.
package=$build/package
(
    cd "$stage"
    find . -type f | sort | sed 's|^\./||; s|/|\\|g; s|.*|    !insertmacro RemoveFile "&"|'
    find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|.*|    !insertmacro RemoveFolder "&"|'
) >"$package/remove.nsh"
(cd "$stage" && find . -maxdepth 1 -name '*.exe' | sort | sed 's|^\./||; s|.*|        !insertmacro ProgramInUse "&"|') \
    >"$package/programs.nsh"

nsis() {
    makensis -V2 -DVERSION="$version" -DPUBLISHER="$publisher" -DCOPYRIGHT="$copyright" \
        -DWINDOW_TITLE="$caption" -DMANUAL="$manual" -DPROGRAMS="$package/programs.nsh" \
        -DREMOVE="$package/remove.nsh" -DICON="$source/packaging/icons/tolvane.ico" "$@"
}
nsis -DOUTFILE="$package/write-uninstaller.exe" packaging/windows/uninstaller.nsi
export WINEPREFIX=$build/wine-package WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
# The prefix is made first, on its own: on a busy machine a first program in a
# prefix still being made can fail to load Wine's own DLLs. A prefix left half
# made goes, and is made again once.
make_prefix() {
    timeout 300 /usr/lib/wine/wine64 wineboot --init && timeout 60 wineserver -w
}
make_prefix || {
    echo "$0: making the Wine prefix $WINEPREFIX failed; making it again" >&2
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    make_prefix
}
timeout 300 /usr/lib/wine/wine64 "$package/write-uninstaller.exe"
timeout 60 wineserver -w
[ -f "$package/uninstall.exe" ] || {
    echo "$0: $package/write-uninstaller.exe wrote no uninstall.exe" >&2
    exit 1
}

setup=$name-setup.exe
nsis -DSTAGE="$stage" -DUNINSTALLER="$package/uninstall.exe" -DSETUP_NAME="$setup" \
    -DOUTFILE="$build/$setup" packaging/windows/tolvane.nsi
scripts/check-windows-resources "$version" "$stage"/*.exe --installers "$package/uninstall.exe" "$build/$setup"
(cd "$package" && zip -q -r -X "$build/$name.zip" "$name")
echo "made $build/$setup and $build/$name.zip"
