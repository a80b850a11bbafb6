#!/usr/bin/env bash
# Installs tolmaro for the current user: the Debian packages it needs (scripts/setup-deps.sh),
# a Release build in build/install, and `cmake --install` into PREFIX (default ~/.local): the
# two programs with their desktop entries, the local translation service and its systemd user
# units. Then `systemctl --user enable --now tolmaro-local-service.socket` starts the service
# at the first connection.
#   bash scripts/install.sh [PREFIX]
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=${1:-$HOME/.local}
bash scripts/setup-deps.sh
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build/install -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLMARO_BUILD_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" "${launcher[@]}"
cmake --build build/install
cmake --install build/install
echo "install.sh: installed into $prefix; to start the local translation service when needed:"
echo "  systemctl --user enable --now tolmaro-local-service.socket"
