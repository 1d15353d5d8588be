"""Proof against an emulated UART that none of us wrote: boots a Linux kernel
under QEMU with a probe that links libvaskol.so, and checks that the bytes
arriving at QEMU's first serial port are the low bytes of the values sent, in
order, and that lire() returns the modem status QEMU's 16550 reports.

The probe runs as root (in-process port access), then as an ordinary member of
the dialout group without any capability, through the port helper that the
grant command has given CAP_SYS_RAWIO, and then through the guest's own serial
driver. A debug console on port 0x80 records what reaches that port, which the
helper must refuse.

Usage: test_qemu.py PROBE LIBVASKOL HELPER GRANT_COMMAND"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from guest_kernel import guest_kernel  # noqa: E402

PROBE, LIBVASKOL, HELPER, GRANT = sys.argv[1:5]
VALUES = [65, 0, 255, 300, -1, 10, 13, 128, -2147483648, 2147483647]
PRIVATE = "/usr/lib/quindral"
# The guest's console is on its second serial port; the first is the one probed.
INIT = f"""#!/bin/sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t devtmpfs dev /dev
# The guest's first serial port, under a name of our own (major 4, minor 64).
mknod /dev/guest-com1 c 4 64
export PATH=/usr/sbin:/bin LD_LIBRARY_PATH={PRIVATE}
run() {{
    name=$1; shift
    echo "PROBE-$name"
    "$@"
    echo "PROBE-$name-EXIT $?"
}}
run DIRECT /probe direct
run UNGRANTED /probe ungranted
run GRANT /usr/sbin/quindral-grant-port-access
echo "HELPER-FILE $(stat -c '%a %U %G' {PRIVATE}/vaskol-io) $(getcap {PRIVATE}/vaskol-io)"
run USER /probe user
run ATTACK /probe attack {PRIVATE}/vaskol-io
run TTY env VASKOL_BACKEND=tty:/dev/guest-com1 /probe tty /dev/guest-com1
poweroff -f
"""


def shared_libraries(*binaries):
    libraries = set()
    for binary in binaries:
        out = subprocess.run(["ldd", binary], capture_output=True, text=True, check=True).stdout
        libraries.update(re.findall(r"(/\S+\.so[.\d]*)", out))
    return sorted(libraries)


def build_initramfs(root, archive):
    for d in ("bin", "proc", "dev", "etc", "usr/sbin", PRIVATE.lstrip("/")):
        os.makedirs(os.path.join(root, d), exist_ok=True)
    shutil.copy("/bin/busybox", os.path.join(root, "bin", "busybox"))
    os.symlink("busybox", os.path.join(root, "bin", "sh"))
    shutil.copy(PROBE, os.path.join(root, "probe"))
    for built in (LIBVASKOL, HELPER):
        shutil.copy(built, os.path.join(root, PRIVATE.lstrip("/")))
    shutil.copy(GRANT, os.path.join(root, "usr", "sbin"))
    tools = [shutil.which("setcap"), shutil.which("getcap")]
    for tool in tools:
        shutil.copy(tool, os.path.join(root, "usr", "sbin"))
    for library in shared_libraries(PROBE, LIBVASKOL, HELPER, *tools):
        if os.path.basename(library) == "libvaskol.so":
            continue
        target = os.path.join(root, library.lstrip("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy(library, target)
    with open(os.path.join(root, "etc", "group"), "w") as f:
        f.write("root:x:0:\ndialout:x:20:\nuser:x:1000:\n")
    with open(os.path.join(root, "etc", "passwd"), "w") as f:
        f.write("root:x:0:0:root:/:/bin/sh\nuser:x:1000:1000:user:/:/bin/sh\n")
    with open(os.path.join(root, "init"), "w") as f:
        f.write(INIT)
    os.chmod(os.path.join(root, "init"), 0o755)
    files = subprocess.run(["find", "."], cwd=root, capture_output=True, check=True).stdout
    cpio = subprocess.run(["cpio", "-o", "-H", "newc", "--quiet", "--owner", "0:0"], cwd=root,
                          input=files, capture_output=True, check=True).stdout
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
        post = os.path.join(cls.scratch, "port80.bin")
        boot = subprocess.run(
            ["qemu-system-x86_64", "-nodefaults", "-display", "none", "-no-reboot", "-m", "256",
             "-kernel", kernel.vmlinuz, "-initrd", initramfs,
             # No delays through port 0x80: only the probe may write there.
             "-append", "console=ttyS1 panic=-1 quiet io_delay=none",
             "-chardev", f"file,id=com1,path={com1}", "-serial", "chardev:com1",
             "-serial", "stdio",
             "-chardev", f"file,id=post,path={post}",
             "-device", "isa-debugcon,iobase=0x80,chardev=post"],
            capture_output=True, timeout=240)
        cls.console = boot.stdout.decode(errors="replace")
        with open(com1, "rb") as f:
            cls.wire = f.read()
        with open(post, "rb") as f:
            cls.port80 = f.read()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def section(self, name):
        match = re.search(rf"PROBE-{name}\r?\n(.*?)PROBE-{name}-EXIT (\d+)", self.console, re.S)
        self.assertIsNotNone(match, f"no {name} run on the console:\n{self.console}")
        self.assertEqual(match.group(2), "0", match.group(1))
        return [l.strip() for l in match.group(1).splitlines() if l.strip()]

    def check_values(self, lines):
        self.assertEqual(lines[0], "lire 176")  # QEMU's 16550: DCD, DSR and CTS
        self.assertEqual(lines[1:1 + len(VALUES)], [f"sortir {v} 0" for v in VALUES])
        return lines[1 + len(VALUES):]

    def test_root_reaches_the_ports_in_process(self):
        rest = self.check_values(self.section("DIRECT"))
        self.assertEqual(rest[0], "outside 255")  # no device answers at 0x400: the bus reads high
        self.assertEqual(rest[1], "post 0")

    def test_ungranted_helper_says_how_to_grant(self):
        line = self.section("UNGRANTED")[0]
        self.assertRegex(line, r"^ungranted -1 .*vaskol-io.*CAP_SYS_RAWIO.*dialout"
                               r".*sudo quindral-grant-port-access.*VASKOL_BACKEND=sim")

    def test_grant_gives_the_helper_to_the_group_with_the_capability(self):
        self.assertEqual(self.section("GRANT"), [
            f"{PRIVATE}/vaskol-io: members of dialout may now reach the serial ports' registers "
            "through it."])
        self.assertRegex(self.console, r"HELPER-FILE 750 root dialout \S+ cap_sys_rawio=ep")

    def test_unprivileged_user_through_the_helper(self):
        lines = self.section("USER")
        none = "0000000000000000"
        self.assertEqual(lines[0], f"self CapPrm={none} CapEff={none} CapInh={none} "
                                   f"CapAmb={none} NoNewPrivs=0")
        rest = self.check_values(lines[1:])
        # Started with cap_sys_rawio, the helper holds nothing once it serves.
        self.assertEqual(rest[0], f"helper CapPrm={none} CapEff={none} CapInh={none} "
                                  f"CapAmb={none} NoNewPrivs=1")
        self.assertRegex(rest[1], r"^outside -1 Le port 0x080 n'est pas un registre des ports "
                                  r"série standard \(COM1 à COM4 : 0x3F8, 0x2F8, 0x3E8 et 0x2E8")
        self.assertEqual(rest[2:], ["killed 1", "after-kill-lire 176", "after-kill-sortir 0",
                                    "restarted 1"])

    def test_helper_refuses_what_the_library_would_never_ask(self):
        ok, refused, bad = 0, 3, 4
        self.assertEqual(self.section("ATTACK"), [
            "stream-greeting 0", "stream-exit 1",  # not a socket pair: exits without a word
            "greeting 0",
            f"read-0x3FF {ok}", f"read-0x2FE {ok}",
            f"write-0x80 {refused}", f"write-0x3F7 {refused}", f"write-0x400 {refused}",
            f"read-0xCF8 {refused}",
            f"op-7 {bad}", f"short {bad}", f"oversized {bad}",
            "closed-exit 0"])

    def test_tty_over_the_guests_driver(self):
        rest = self.check_values(self.section("TTY"))
        self.assertRegex(rest[0], r"^outside -1 Le port 0x400 n'appartient pas à l'UART")
        self.assertEqual(rest[1:], ["lcr 0", "termios cs7=1 parenb=1 parodd=0"])

    def test_bytes_on_the_wire_are_the_low_bytes_in_order(self):
        low_bytes = bytes(v & 0xFF for v in VALUES)
        # Root in-process, the user through the helper and the byte sent after
        # the helper was killed, then the guest's driver.
        self.assertEqual(self.wire, low_bytes + low_bytes + b"K" + low_bytes)

    def test_only_root_in_process_reached_port_0x80(self):
        # The kernel's early boot code writes zeros there before any option is read.
        self.assertEqual(self.port80.replace(b"\0", b""), b"D")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
