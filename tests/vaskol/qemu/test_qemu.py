"""Proof against an emulated UART that none of us wrote: boots a Linux kernel
under QEMU with a probe that links libvaskol.so, and checks that the bytes
arriving at QEMU's first serial port are the low bytes of the values sent, in
order, and that lire() returns the modem status QEMU's 16550 reports.

Usage: test_qemu.py PROBE LIBVASKOL"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from guest_kernel import guest_kernel  # noqa: E402

PROBE, LIBVASKOL = sys.argv[1], sys.argv[2]
VALUES = [65, 0, 255, 300, -1, 10, 13, 128, -2147483648, 2147483647]
# The guest's console is on its second serial port; the first is the one probed.
INIT = """#!/bin/sh
/bin/busybox mount -t proc proc /proc
/bin/busybox mount -t devtmpfs dev /dev
# The guest's first serial port, under a name of our own (major 4, minor 64).
/bin/busybox mknod /dev/guest-com1 c 4 64
export LD_LIBRARY_PATH=/lib/vaskol
echo PROBE-DIRECT
/probe direct
echo "PROBE-DIRECT-EXIT $?"
echo PROBE-TTY
VASKOL_BACKEND=tty:/dev/guest-com1 /probe tty /dev/guest-com1
echo "PROBE-TTY-EXIT $?"
/bin/busybox poweroff -f
"""


def shared_libraries(*binaries):
    libraries = set()
    for binary in binaries:
        out = subprocess.run(["ldd", binary], capture_output=True, text=True, check=True).stdout
        libraries.update(re.findall(r"(/\S+\.so[.\d]*)", out))
    return sorted(libraries)


def build_initramfs(root, archive):
    os.makedirs(os.path.join(root, "bin"))
    for d in ("proc", "dev"):
        os.makedirs(os.path.join(root, d))
    shutil.copy("/bin/busybox", os.path.join(root, "bin", "busybox"))
    os.symlink("busybox", os.path.join(root, "bin", "sh"))
    shutil.copy(PROBE, os.path.join(root, "probe"))
    libdir = os.path.join(root, "lib", "vaskol")
    os.makedirs(libdir)
    shutil.copy(LIBVASKOL, libdir)
    for library in shared_libraries(PROBE, LIBVASKOL):
        if os.path.basename(library) == "libvaskol.so":
            continue
        target = os.path.join(root, library.lstrip("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy(library, target)
    with open(os.path.join(root, "init"), "w") as f:
        f.write(INIT)
    os.chmod(os.path.join(root, "init"), 0o755)
    files = subprocess.run(["find", "."], cwd=root, capture_output=True, check=True).stdout
    cpio = subprocess.run(["cpio", "-o", "-H", "newc", "--quiet"], cwd=root, input=files,
                          capture_output=True, check=True).stdout
    with open(archive, "wb") as f:
        f.write(cpio)


class EmulatedUart(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        kernel = guest_kernel()
        cls.scratch = tempfile.mkdtemp(prefix="quindral-qemu-")
        initramfs = os.path.join(cls.scratch, "initramfs.cpio")
        build_initramfs(os.path.join(cls.scratch, "root"), initramfs)
        com1 = os.path.join(cls.scratch, "com1.bin")
        boot = subprocess.run(
            ["qemu-system-x86_64", "-nodefaults", "-display", "none", "-no-reboot", "-m", "256",
             "-kernel", kernel.vmlinuz, "-initrd", initramfs,
             "-append", "console=ttyS1 panic=-1 quiet",
             "-chardev", f"file,id=com1,path={com1}", "-serial", "chardev:com1",
             "-serial", "stdio"],
            capture_output=True, timeout=240)
        cls.console = boot.stdout.decode(errors="replace")
        with open(com1, "rb") as f:
            cls.wire = f.read()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def section(self, name):
        match = re.search(rf"PROBE-{name}\r?\n(.*?)PROBE-{name}-EXIT (\d+)", self.console, re.S)
        self.assertIsNotNone(match, f"no {name} run on the console:\n{self.console}")
        self.assertEqual(match.group(2), "0", match.group(1))
        return match.group(1).splitlines()

    def check_run(self, lines, outside):
        self.assertEqual(lines[0].strip(), "lire 176")  # QEMU's 16550: DCD, DSR and CTS
        self.assertEqual([l.strip() for l in lines[1:1 + len(VALUES)]],
                         [f"sortir {v} 0" for v in VALUES])
        self.assertRegex(lines[1 + len(VALUES)], outside)

    def test_direct_port_io(self):
        lines = [l for l in self.section("DIRECT") if l.strip()]
        # Without the capability the call fails and says what to do; the next
        # call, with it, goes through.
        self.assertRegex(lines[0], r"^unprivileged -1 .*CAP_SYS_RAWIO.*setcap cap_sys_rawio\+ep"
                                   r".*VASKOL_BACKEND=sim")
        # No device answers at 0x400: the bus reads high.
        self.check_run(lines[1:], r"^outside 255\s*$")

    def test_tty_over_the_guests_driver(self):
        lines = [l for l in self.section("TTY") if l.strip()]
        self.check_run(lines, r"^outside -1 Le port 0x400 n'appartient pas à l'UART")
        self.assertEqual(lines[-4].strip(), "lcr 0")
        self.assertEqual(lines[-3].strip(), "termios cs7=1 parenb=1 parodd=0")
        # The guest's 8250 driver, given 115200 / 7 baud, reports that speed back.
        self.assertEqual(lines[-2].strip(), "divisor 0")
        self.assertEqual(lines[-1].strip(), "speed 16457 16457")

    def test_bytes_on_the_wire_are_the_low_bytes_in_order(self):
        low_bytes = bytes(v & 0xFF for v in VALUES)
        # The direct run, then the same values again through the guest's driver.
        self.assertEqual(self.wire, low_bytes + low_bytes)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
