#!/usr/bin/env bash
# Builds in Release (build-release/) and prints the benchmark table.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
export BUILD_DIR="${BENCH_BUILD_DIR:-$ROOT/build-release}" BUILD_TYPE=Release
source "$ROOT/scripts/setup.sh" bench
python3 "$ROOT/bench/run.py" "$BUILD_DIR"
