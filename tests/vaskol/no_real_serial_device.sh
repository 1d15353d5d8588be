#!/usr/bin/env bash
# Runs the library's tests (the slow QEMU guests and this check aside) under strace and
# fails if any process of theirs tried to open a real serial device.
# Usage: no_real_serial_device.sh STRACE CTEST BUILD_DIR
set -u
strace="$1" ctest="$2" build="$3"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

"$strace" -f -qq -e trace=open,openat,openat2,creat -o "$log" \
    "$ctest" --test-dir "$build" -R '^vaskol\.' -LE slow -E '^vaskol\.no_real_serial_device$' \
    >/dev/null 2>&1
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
    echo "FAIL: the library's tests failed under strace (exit $status)"
    exit 1
fi
echo "ok: $(grep -c 'open' "$log") openings traced, none of a real serial device"
