"""Proof against an emulated UART that none of us wrote: boots a Linux kernel
under QEMU with a probe that links libvaskol.so, and checks that the bytes
arriving at QEMU's first serial port are the low bytes of the values sent, in
order, and that lire() returns the modem status QEMU's 16550 reports.

The probe runs as root (in-process port access), then as an ordinary member of
the dialout group without any capability, through the port helper that the
grant command has given CAP_SYS_RAWIO, and then through the guest's own serial
driver. A debug console on port 0x80 records what reaches that port, which the
helper must refuse.

On a kernel made to lack ioperm() (by the wrapper without_ioperm), root
in-process and a helper root starts reach the ports through /dev/port, which a
helper started by an ordinary user cannot open.

Usage: test_qemu.py PROBE LIBVASKOL HELPER GRANT_COMMAND WITHOUT_IOPERM"""

import os
import re
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from guest import INIT_PREAMBLE, PRIVATE, Initramfs, boot  # noqa: E402

PROBE, LIBVASKOL, HELPER, GRANT, WITHOUT_IOPERM = sys.argv[1:6]
VALUES = [65, 0, 255, 300, -1, 10, 13, 128, -2147483648, 2147483647]
LOW_BYTES = bytes(v & 0xFF for v in VALUES)
INIT = INIT_PREAMBLE + f"""run() {{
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
run DEVPORT /without_ioperm /probe devport {PRIVATE}/vaskol-io
run DEVPORT-USER /without_ioperm /probe user
run TTY env VASKOL_BACKEND=tty:/dev/guest-com1 /probe tty /dev/guest-com1
poweroff -f
"""


class EmulatedUart(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="quindral-qemu-")
        root = Initramfs(cls.scratch, LIBVASKOL, HELPER, GRANT)
        root.add("/probe", PROBE)
        root.add("/without_ioperm", WITHOUT_IOPERM)
        trace = os.path.join(cls.scratch, "uart.trace")
        cls.console, cls.wire, cls.port80 = boot(
            root.archive(INIT), cls.scratch,
            extra=["-trace", "enable=serial_update_parameters", "-D", trace])
        with open(trace, errors="replace") as f:
            cls.uart_settings = f.read()  # each framing and speed QEMU's UARTs were given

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

    def check_user(self, section):
        lines = self.section(section)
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

    def test_unprivileged_user_through_the_helper(self):
        self.check_user("USER")

    def test_without_ioperm_the_users_helper_cannot_open_dev_port(self):
        # Started by an ordinary user, the helper holds cap_sys_rawio but not
        # the right to open /dev/port (root's, mode 0600 here, 0640 group kmem
        # under udev): every call fails and says so, and nothing gets out.
        lines = self.section("DEVPORT-USER")
        calls = [l for l in lines if re.match(r"(lire|sortir|outside|after-kill-\w+) ", l)]
        self.assertEqual(len(calls), 1 + len(VALUES) + 3, lines)
        for call in calls:
            self.assertRegex(call, r" -1 Aucun accès direct aux ports pour .*vaskol-io.* "
                                   r"/dev/port n'est ouvert qu'à root")

    # What the helper answers to requests sent to it directly, not through the library.
    ATTACK = ["stream-greeting 0", "stream-exit 1",  # not a socket pair: exits without a word
              "greeting 0", "helper-fd3 -",
              "read-0x3FF 0", "read-0x2FE 0", "write-0x3F8 0",  # 0: served
              "write-0x80 3", "write-0x3F7 3", "write-0x400 3", "read-0xCF8 3",  # 3: refused port
              "op-7 4", "short 4", "oversized 4",  # 4: bad request
              "closed-exit 0"]

    def test_helper_refuses_what_the_library_would_never_ask(self):
        self.assertEqual(self.section("ATTACK"), self.ATTACK)

    def test_without_ioperm_both_ways_go_through_dev_port_with_the_same_limits(self):
        lines = self.section("DEVPORT")
        self.assertEqual(lines[0], "ioperm -1 Function not implemented")
        expected = self.ATTACK.copy()
        expected[expected.index("helper-fd3 -")] = "helper-fd3 /dev/port"
        self.assertEqual(self.check_values(lines[1:]), expected)

    # Root in-process, the user through the helper and the byte sent after the
    # helper was killed, the byte the user asked of the helper directly, root
    # in-process through /dev/port and its helper through /dev/port (nothing
    # from the user's), then the guest's driver.
    WIRE = LOW_BYTES + LOW_BYTES + b"K" + b"H" + LOW_BYTES + b"H" + LOW_BYTES

    def test_tty_over_the_guests_driver(self):
        rest = self.check_values(self.section("TTY"))
        self.assertRegex(rest[0], r"^outside -1 Le port 0x400 n'appartient pas à l'UART")
        # The guest's 8250 driver holds the framing set through the registers,
        # while the library holds the device; given 115200 / 7 baud, it
        # reports that speed back.
        self.assertEqual(rest[1:], ["framing 0", "held bits=7 parity=even stop=2 speed=9600/9600",
                                    "divisor 0", "speed 16457 16457"])
        # And the driver programmed QEMU's 16550 with that framing.
        self.assertIn("baudrate=9600 parity='E' data=7 stop=2", self.uart_settings)

    def test_bytes_on_the_wire_are_the_low_bytes_in_order(self):
        self.assertEqual(self.wire, self.WIRE)

    def test_only_root_in_process_reached_port_0x80(self):
        # The kernel's early boot code writes zeros there before any option is read.
        self.assertEqual(self.port80.replace(b"\0", b""), b"D")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
