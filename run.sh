#!/usr/bin/env bash
# Installs what the program needs, builds it, and starts it. Without
# VASKOL_BACKEND, it runs on the simulated UART with its trace on the terminal.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh" run
if [[ -z "${VASKOL_BACKEND:-}" ]]; then
    echo "run.sh: simulated UART, one line per port access below; for the real COM1: VASKOL_BACKEND=direct ./run.sh" >&2
    export VASKOL_BACKEND=sim
fi
exec "$BUILD_DIR/Quindral" "$@"
