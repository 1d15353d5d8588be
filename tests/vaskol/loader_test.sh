#!/usr/bin/env bash
# The program binds the port library when it is loaded: without the library, or
# with one that lacks an entry point, it does not start and never reaches the port.
# Usage: loader_test.sh QUINDRAL STANDIN_DIR
set -u
quindral="$1" standin="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0

expect_no_start() { # name, exit code, output, expected message
    if [[ $2 -eq 0 || "$3" != *"$4"* ]]; then
        echo "FAIL $1: exit $2, output: $3"
        failures=$((failures + 1))
    else
        echo "ok   $1: exit $2: $3"
    fi
    if [[ -e "$scratch/mark" ]]; then
        echo "FAIL $1: the program called the library"
        failures=$((failures + 1))
    fi
}

# 1. No library beside the program.
cp "$quindral" "$scratch/Quindral"
out="$(QT_QPA_PLATFORM=offscreen VASKOL_BACKEND=sim:"$scratch/trace" timeout 20 "$scratch/Quindral" 2>&1)"
expect_no_start "library absent" $? "$out" "libvaskol.so: cannot open shared object file"
[[ -e "$scratch/trace" ]] && { echo "FAIL: a trace was written"; failures=$((failures + 1)); }

# 2. A library without sortir_nombre.
out="$(QT_QPA_PLATFORM=offscreen STANDIN_MARK="$scratch/mark" LD_LIBRARY_PATH="$standin" \
    timeout 20 "$quindral" 2>&1)"
expect_no_start "entry point missing" $? "$out" "undefined symbol: sortir_nombre"

echo "$((2 - failures)) passed, $failures failed"
exit $((failures > 0))
