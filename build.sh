#!/usr/bin/env bash
# Installs what is missing (Debian 12), builds, then opens the bridge ("run", the
# default) or runs every test ("test").
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-missing g++ cmake ninja-build qt6-base-dev libgtest-dev fonts-liberation

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"

case "${1:-run}" in
    run) exec build/bin/tolvane ;;
    test) ctest --test-dir build --output-on-failure -j"$(nproc)" ;;
    *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac
