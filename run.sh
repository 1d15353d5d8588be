#!/usr/bin/env bash
# Sets up, builds and starts Quindral. Without hardware, try:
#   VASKOL_BACKEND=sim ./run.sh
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
exec "$BUILD_DIR/Quindral" "$@"
