#!/usr/bin/env bash
# Installs what is missing, builds the editor, creates the sample data folder
# and starts the editor on it (under Xvfb when there is no display).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

DATA="${DREVLUND_DATA:-$PWD/data}"

ensure_packages
configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -- drevlund drevlund-cli

# Creates the sample data folder, or refreshes its install files (the
# editor's own tags in "local" are left alone).
[ -d "$DATA" ] || echo "Creating the sample data folder $DATA"
build/cli/drevlund-cli make-data "$DATA"

# The editor works in the folder that holds its program file.
cp build/windows/drevlund "$DATA/drevlund"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): starting the editor under xvfb-run."
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$DATA/drevlund" "$@"
fi
exec "$DATA/drevlund" "$@"
