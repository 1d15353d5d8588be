#!/usr/bin/env bash
# Runs the whole suite under strace and fails if any process of it tried to
# open a real serial device. Left out: the QEMU guests (their devices are the
# guest's), the fuzzer (the pure number syntax, for a minute) and this check.
# Usage: no_real_serial_device.sh STRACE CTEST BUILD_DIR
set -u
strace="$1" ctest="$2" build="$3"
log="$(mktemp)" out="$(mktemp)"
trap 'rm -f "$log" "$out"' EXIT

"$strace" -f -qq --seccomp-bpf -e trace=open,openat,openat2,creat -o "$log" \
    "$ctest" --test-dir "$build" \
    -LE qemu -E '^(conversion\.fuzz|vaskol\.no_real_serial_device)$' \
    >"$out" 2>&1
status=$?

# strace saw the tests: they open the library itself.
if ! grep -q 'libvaskol\.so' "$log"; then
    echo "FAIL: strace recorded no opening of libvaskol.so; the check saw nothing"
    exit 1
fi
if grep -E '"/dev/tty(S|USB|ACM)[^"]*"' "$log"; then
    echo "FAIL: the lines above open a real serial device"
    exit 1
fi
if ((status != 0)); then
    echo "FAIL: the suite failed under strace (exit $status)"
    grep -A20 "tests passed" "$out"
    exit 1
fi
echo "ok: $(grep -c 'open' "$log") openings traced, none of a real serial device"
