#!/usr/bin/env bash
# Installs what is missing (Debian 12), builds, then opens the bridge ("run", the
# default), runs every test ("test") or makes the Debian package and the source
# archive of its version ("package").
# "windows" cross-builds for 64-bit Windows and runs every test under Wine.
set -euo pipefail
cd "$(dirname "$0")"

usage() {
    echo "usage: $0 [run|test|package|windows]" >&2
    exit 2
}
(($# <= 1)) || usage
action=${1:-run}
case "$action" in
    run | test | package) ;;
    windows) exec scripts/build-windows ;;
    *) usage ;;
esac

# man-db: the tests of the manual pages read them with man; python3 runs the test of
# the converter that makes the Windows packages' manual from the README.
packages=(g++ cmake ninja-build qt6-base-dev libgtest-dev fonts-liberation help2man man-db python3)
if [ "$action" = package ]; then
    # What CPack runs to make a .deb: dpkg-shlibdeps and file.
    packages+=(dpkg-dev file)
fi
scripts/install-missing "${packages[@]}"

# The configurations are named in CMakePresets.json.
cmake --preset default
cmake --build --preset default -j"$(nproc)"

case "$action" in
    run)
        if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
            echo "$0: built build/bin/tolvane, but there is no display to open its window on:" \
                "DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are all unset." >&2
            echo "Run it from a desktop session, or run the tests with '$0 test'." >&2
            exit 1
        fi
        exec build/bin/tolvane
        ;;
    test) ctest --preset default -j"$(nproc)" ;;
    package)
        (cd build && cpack)
        cmake --build --preset default --target source_archive
        ;;
esac
