#!/usr/bin/env bash
# Builds the .deb from build/, installs it, runs the installed bridge under Xvfb
# for a few seconds (screenshot to build/installed.png when ImageMagick is
# there), checks that it listens on port 1377, then removes the package again.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
(cd build && cpack)
package=$(ls build/tolvane_*.deb)
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "./$package"
trap '"${sudo[@]}" apt-get remove -y tolvane' EXIT

XDG_CONFIG_HOME=$(mktemp -d)
export XDG_CONFIG_HOME
# With an empty settings store the bridge listens on 127.0.0.1:1377.
xvfb-run -a -s "-screen 0 640x480x24" bash -c '
    tolvane &
    bridge=$!
    sleep 3
    if command -v import >/dev/null; then
        import -window root build/installed.png
    fi
    listening=$(ss -ltnH "sport = :1377")
    kill "$bridge"
    echo "listening: ${listening:-nothing on port 1377}"
    [ -n "$listening" ]
'
rm -rf "$XDG_CONFIG_HOME"
