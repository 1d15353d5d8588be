"""Proof against an emulated USB serial adapter that none of us wrote: QEMU's
FTDI FT232 (usb-serial on an xHCI controller), driven in the guest by Linux's
own usbserial and ftdi_sio drivers. A probe linked with libvaskol.so, with
VASKOL_BACKEND=tty:/dev/ttyUSB0, sends the values of the COM1 proof; the test
checks the bytes that reach the adapter's chardev, the framing the driver
holds and what the adapter itself was told (QEMU's trace of usb-serial), and
pulls the adapter out through QEMU's monitor (QMP) while the library holds it,
then plugs it back.

Usage: test_usb_adapter.py USB_PROBE LIBVASKOL HELPER GRANT_COMMAND"""

import json
import os
import re
import shutil
import socket
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from guest import INIT_PREAMBLE, Initramfs, boot  # noqa: E402

PROBE, LIBVASKOL, HELPER, GRANT = sys.argv[1:5]
VALUES = [65, 0, 255, 300, -1, 10, 13, 128, -2147483648, 2147483647]
# In the order they depend on each other.
MODULES = ["usb-common", "usbcore", "xhci-hcd", "xhci-pci", "usbserial", "ftdi_sio"]
INIT = INIT_PREAMBLE + f"""echo "INIT-AT $(cut -d' ' -f1 /proc/uptime)"
for module in {' '.join(MODULES)}; do
    insmod /lib/modules/$module.ko || echo "INSMOD-FAILED $module"
done
i=0
while [ ! -e /dev/ttyUSB0 ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
echo "ADAPTER-AT $(cut -d' ' -f1 /proc/uptime)"
dmesg -n 1  # the kernel's complaints about the unplugged adapter stay off the console
dmesg | grep -E 'ftdi_sio|FTDI|ttyUSB' | sed 's/^\\[[ .0-9]*\\] /DMESG /'
echo "PROBE-USB"
env VASKOL_BACKEND=tty:/dev/ttyUSB0 /usb_probe /dev/ttyUSB0 /dev/guest-com1
echo "PROBE-USB-EXIT $?"
poweroff -f
"""


class Monitor(threading.Thread):
    """Plugs and unplugs the adapter through QMP when the guest asks for it on
    its first serial port: "unplug" and "plug", one a line."""

    def __init__(self, qmp_path, requests_path):
        super().__init__(daemon=True)
        self.qmp_path, self.requests_path = qmp_path, requests_path
        self.replies = []  # (command, QMP reply), in order
        self.events = []  # the names of the events QEMU sent
        self.done = threading.Event()

    def run(self):
        deadline = time.monotonic() + 300
        qmp = None
        while qmp is None and time.monotonic() < deadline and not self.done.is_set():
            qmp = socket.socket(socket.AF_UNIX)
            try:
                qmp.connect(self.qmp_path)
            except OSError:
                qmp.close()
                qmp = None
                time.sleep(0.05)
        if qmp is None:
            return
        with qmp, qmp.makefile("rw") as channel:
            self.command(channel, {"execute": "qmp_capabilities"}, greeting=True)
            handled = 0
            while not self.done.is_set() and time.monotonic() < deadline:
                try:
                    with open(self.requests_path, "rb") as f:
                        requests = f.read().decode(errors="replace").split()
                except FileNotFoundError:  # QEMU has not made it yet
                    requests = []
                for request in requests[handled:]:
                    handled += 1
                    if request == "unplug":
                        self.command(channel, {"execute": "device_del",
                                               "arguments": {"id": "adapter"}})
                        # Its chardev is free for another device only once it is gone.
                        self.wait_for(channel, "DEVICE_DELETED")
                    elif request == "plug":
                        self.command(channel, {"execute": "device_add", "arguments": {
                            "driver": "usb-serial", "bus": "xhci.0",
                            "chardev": "adapter-line", "id": "adapter"}})
                time.sleep(0.05)

    def command(self, channel, command, greeting=False):
        if greeting:
            json.loads(channel.readline())
        channel.write(json.dumps(command) + "\n")
        channel.flush()
        while True:  # events may come before the reply
            reply = json.loads(channel.readline())
            if "event" in reply:
                self.events.append(reply["event"])
            else:
                self.replies.append((command["execute"], reply))
                return

    def wait_for(self, channel, event):
        while event not in self.events:
            self.events.append(json.loads(channel.readline())["event"])
        self.events.remove(event)


class EmulatedUsbAdapter(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="quindral-usb-")
        root = Initramfs(cls.scratch, LIBVASKOL, HELPER, GRANT)
        root.add("/usb_probe", PROBE)
        root.add_modules(*MODULES)
        adapter_line = os.path.join(cls.scratch, "adapter.bin")
        trace = os.path.join(cls.scratch, "usb-serial.trace")
        qmp = os.path.join(cls.scratch, "qmp.socket")
        # The guest's requests come on its first serial port, which boot() records in com1.bin.
        cls.monitor = Monitor(qmp, os.path.join(cls.scratch, "com1.bin"))
        cls.monitor.start()
        started = time.monotonic()
        try:
            cls.console, _, _ = boot(root.archive(INIT), cls.scratch, extra=[
                "-qmp", f"unix:{qmp},server=on,wait=off",
                "-chardev", f"file,id=adapter-line,path={adapter_line}",
                "-device", "qemu-xhci,id=xhci",
                "-device", "usb-serial,bus=xhci.0,chardev=adapter-line,id=adapter",
                "-trace", "enable=usb_serial_set_*", "-trace", "enable=usb_serial_unsupported_*",
                "-D", trace])
        finally:
            cls.monitor.done.set()
        cls.seconds = time.monotonic() - started
        cls.monitor.join(5)
        with open(adapter_line, "rb") as f:
            cls.wire = f.read()
        with open(trace, errors="replace") as f:
            cls.trace = f.read()
        print(f"\nUSB guest: {cls.seconds:.1f} s in all; {cls.console_time('INIT-AT')} s to init, "
              f"{cls.console_time('ADAPTER-AT')} s to /dev/ttyUSB0 (guest clock)",
              file=sys.stderr)

    @classmethod
    def console_time(cls, label):
        match = re.search(rf"{label} ([\d.]+)", cls.console)
        return match.group(1) if match else "?"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def lines(self):
        match = re.search(r"PROBE-USB\r?\n(.*?)PROBE-USB-EXIT (\d+)", self.console, re.S)
        self.assertIsNotNone(match, f"no probe run on the console:\n{self.console}")
        self.assertEqual(match.group(2), "0", match.group(1))
        return [l.strip() for l in match.group(1).splitlines() if l.strip()]

    def test_linux_drives_the_adapter_with_ftdi_sio(self):
        self.assertNotIn("INSMOD-FAILED", self.console)
        self.assertRegex(self.console, r"DMESG ftdi_sio \S+: FTDI USB Serial Device converter "
                                       r"detected")
        self.assertRegex(self.console, r"DMESG usb \S+: FTDI USB Serial Device converter now "
                                       r"attached to ttyUSB0")

    def test_values_and_modem_status(self):
        lines = self.lines()
        # QEMU's usb-serial, with a chardev that has no modem lines of its own
        # (a file), reports CTS, DSR and DCD asserted: MSR 0xB0.
        self.assertEqual(lines[0], "lire 176")
        self.assertEqual(lines[1:1 + len(VALUES)], [f"sortir {v} 0" for v in VALUES])

    def test_the_driver_holds_the_framing_set_through_the_registers(self):
        lines = self.lines()
        self.assertEqual(lines[1 + len(VALUES):1 + len(VALUES) + 5], [
            "mark 0", "held-mark bits=8 parity=mark stop=1 speed=9600/9600",
            "framing 0", "held bits=7 parity=even stop=2 speed=9600/9600", "framed-sortir 0"])

    def test_the_adapter_was_told_the_framing(self):
        # What the driver told the adapter over USB, as QEMU's model decoded
        # it: each framing, then the speed.
        told = re.findall(r"usb_serial_set_data dev \S+ parity (\S), data bits (\d+), "
                          r"stop bits (\d+)\nusb_serial_set_baud dev \S+ baud rate (\d+)",
                          self.trace)
        default, framed = ("N", "8", "1", "9600"), ("E", "7", "2", "9600")
        # The driver's own default as the device opens, the library's framing
        # (mark parity never arrives: see below), the driver's default again
        # once plugged back, the library's framing put back, and at exit the
        # settings the library found.
        self.assertEqual(told, [default, framed, default, framed, default], self.trace)
        # QEMU's model knows no mark or space parity: it refuses the request
        # (the driver, and so the library, cannot tell), where an FT232 takes it.
        mark = 0x300  # FTDI_SIO_SET_DATA_PARITY_MARK
        self.assertRegex(self.trace, rf"usb_serial_unsupported_parity dev \S+ unsupported parity "
                                     rf"{mark}\n")

    def test_unplugged_then_plugged_back(self):
        lines = self.lines()
        self.assertEqual([(c, r.get("return")) for c, r in self.monitor.replies],
                         [("qmp_capabilities", {}), ("device_del", {}), ("device_add", {})],
                         self.monitor.replies)
        rest = lines[lines.index("framed-sortir 0") + 1:]
        self.assertEqual(rest[0], "unplugged 1")
        self.assertRegex(rest[1], r"^unplugged-sortir -1 Le périphérique série « /dev/ttyUSB0 » "
                                  r"ne répond plus")
        self.assertRegex(rest[2], r"^unplugged-lire -1 Impossible d'ouvrir le périphérique série "
                                  r"« /dev/ttyUSB0 »")
        self.assertEqual(rest[3:], ["replugged 1", "replugged-sortir 0",
                                    "held-again bits=7 parity=even stop=2 speed=9600/9600"])

    def test_bytes_at_the_adapters_chardev(self):
        # The low bytes in order, the byte sent with 7 data bits, nothing while
        # unplugged, and the byte sent once it was back. QEMU's model hands its
        # chardev whole bytes whatever the framing: with 7 data bits a real
        # line would carry 0x46 for 0xC6.
        self.assertEqual(self.wire, bytes(v & 0xFF for v in VALUES) + b"\xC6" + b"R")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
