#!/usr/bin/env bash
# Makes the Windows packages from a cross-build (default build-windows): the
# installer <build>/tolvane-<version>-win64-setup.exe (NSIS, tolvane.nsi) and the
# portable <build>/tolvane-<version>-win64.zip, both holding the same files: the
# bridge and the two simulators (stripped), README.txt, LICENSE.txt and the
# licences of what is linked into them.
set -euo pipefail
cd "$(dirname "$0")/../.."
source=$(pwd)
build=$(realpath "${1:-build-windows}")

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || {
    echo "$0: no project version in $build/CMakeCache.txt" >&2
    exit 1
}
name=tolvane-$version-win64
stage=$build/package/$name
# Those of an earlier version go, so that the folder holds one of each.
rm -rf "$build/package" "$build"/tolvane-*-win64-setup.exe "$build"/tolvane-*-win64.zip
mkdir -p "$stage/licences"
scripts/source-archive "$build" # the source of the same version, as licences/SOURCE.txt says

for program in tolvane tolvane-host tolvane-plugin; do
    x86_64-w64-mingw32-strip -o "$stage/$program.exe" "$build/bin/$program.exe"
done
# Text files with Windows line ends, for Notepad and the installer's licence page.
crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }
crlf LICENSE "$stage/LICENSE.txt"
crlf packaging/windows/README.txt "$stage/README.txt"
for text in packaging/windows/licences/*.txt; do
    crlf "$text" "$stage/licences/$(basename "$text")"
done

# The uninstaller removes exactly the files staged here, deepest folders last.
remove=$build/package/remove.nsh
(
    cd "$stage"
    # shellcheck disable=SC2016 # $INSTDIR is makensis's, not the shell's
    find . -type f | sort | sed 's|^\./||; s|/|\\|g; s|.*|    Delete "$INSTDIR\\&"|'
    # shellcheck disable=SC2016
    find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|.*|    RMDir "$INSTDIR\\&"|'
) >"$remove"

makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DREMOVE="$remove" \
    -DICON="$source/packaging/icons/tolvane.ico" -DOUTFILE="$build/$name-setup.exe" \
    packaging/windows/tolvane.nsi
(cd "$build/package" && zip -q -r -X "$build/$name.zip" "$name")
echo "made $build/$name-setup.exe and $build/$name.zip"
