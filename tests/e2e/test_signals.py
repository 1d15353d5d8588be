"""The built program stopped by a signal (Ctrl-C in its terminal, the terminal
closed, a plain kill) while it holds a serial device: it exits normally and
gives the device back as it found it, and unlocked. The device is a
pseudo-terminal; the window is on Qt's offscreen platform."""

import os
import pty
import signal
import subprocess
import termios
import time
import unittest

QUINDRAL = os.environ["QUINDRAL"]


def wait_for(condition, what, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return
        time.sleep(0.02)
    raise AssertionError(f"timed out waiting for {what}")


def catches_sigterm(pid):
    with open(f"/proc/{pid}/status") as f:
        caught = next(l for l in f if l.startswith("SigCgt:")).split()[1]
    return int(caught, 16) & (1 << (signal.SIGTERM - 1)) != 0


class StoppedBySignal(unittest.TestCase):
    def test_device_given_back_as_found(self):
        for stop in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=stop.name):
                master, slave = pty.openpty()
                self.addCleanup(os.close, master)
                self.addCleanup(os.close, slave)
                path = os.ttyname(slave)
                found = termios.tcgetattr(slave)
                self.assertTrue(found[3] & termios.ICANON)
                env = dict(os.environ, QT_QPA_PLATFORM="offscreen",
                           VASKOL_BACKEND=f"tty:{path}")
                program = subprocess.Popen([QUINDRAL], env=env, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.PIPE, text=True)
                self.addCleanup(lambda p=program: p.poll() is None and p.kill())
                self.addCleanup(program.stderr.close)
                # The start-up read opens the device and makes it raw.
                wait_for(lambda: not termios.tcgetattr(slave)[3] & termios.ICANON,
                         "the program to take the device")
                program.send_signal(stop)
                self.assertEqual(program.wait(timeout=20), 0, program.stderr.read())
                self.assertEqual(termios.tcgetattr(slave), found)
                # No longer exclusive: the device opens again.
                os.close(os.open(path, os.O_RDWR | os.O_NOCTTY))

    def test_stops_while_the_start_up_failure_box_is_up(self):
        # The box is up before the message loop runs.
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen",
                   VASKOL_BACKEND="tty:/nonexistent/quindral-serial-device")
        program = subprocess.Popen([QUINDRAL], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: program.poll() is None and program.kill())
        wait_for(lambda: catches_sigterm(program.pid), "the program to catch SIGTERM")
        time.sleep(0.5)  # the box has no sign to wait for on the offscreen platform
        self.assertIsNone(program.poll())
        program.send_signal(signal.SIGTERM)
        self.assertEqual(program.wait(timeout=20), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
