#!/usr/bin/env bash
# Installs what the tests need, builds everything, and runs every test.
# Arguments go to ctest: ./test.sh -LE slow runs the fast ones only.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh" test
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" "$@"
