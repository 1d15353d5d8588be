"""The built program under a real X server and window manager: start-up,
placement, focus and closing, read back from the simulated UART's trace."""

import os
import re
import subprocess
import shutil
import unittest

from desktop import Desktop, read_trace, wait_for

QUINDRAL = os.environ["QUINDRAL"]
MAIN_TITLE = r"^Quindral\.$"


class StartUp(unittest.TestCase):
    def launch(self, desktop, program, env=None, wrapper=()):
        process = desktop.start(program, env, wrapper)
        self.addCleanup(process.stdout.close)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        return process

    def start(self, desktop):
        self.trace = os.path.join(desktop.scratch, "trace")
        return self.launch(desktop, QUINDRAL, {"VASKOL_BACKEND": f"sim:{self.trace}"})

    def close_with_alt_f4(self, desktop, process, wid):
        self.assertEqual(desktop.close_with_alt_f4(wid, process), 0, process.stdout.read())

    def test_reads_once_shows_centred_with_focus_and_closes_cleanly(self):
        with Desktop(1024, 768) as desktop:
            process = self.start(desktop)
            wid = desktop.find_window(MAIN_TITLE)
            self.assertEqual(read_trace(self.trace), ["lire 1022 176"])
            self.assertEqual(desktop.frame_geometry(wid),
                             ((1024 - 162) // 2, (768 - 127) // 2, 162, 127))
            desktop.wait_active(wid)
            wait_for(lambda: desktop.focused_window() == wid, what="the keyboard focus")
            # The task bar shows the application's title, not the caption.
            self.assertEqual(desktop.property(wid, "_NET_WM_ICON_NAME"), "Quindral")
            self.close_with_alt_f4(desktop, process, wid)
            self.assertEqual(read_trace(self.trace), ["lire 1022 176"])

    def test_on_a_wayland_session_with_an_x_server_it_runs_on_x11(self):
        # Qt would pick Wayland here, where a window cannot be placed.
        with Desktop(1024, 768) as desktop:
            self.trace = os.path.join(desktop.scratch, "trace")
            process = self.launch(desktop, QUINDRAL, {
                "VASKOL_BACKEND": f"sim:{self.trace}", "XDG_SESSION_TYPE": "wayland",
                "WAYLAND_DISPLAY": "quindral-no-compositor"})
            wid = desktop.find_window(MAIN_TITLE)
            self.assertEqual(desktop.frame_geometry(wid),
                             ((1024 - 162) // 2, (768 - 127) // 2, 162, 127))
            self.close_with_alt_f4(desktop, process, wid)

    def test_screen_smaller_than_the_window_puts_it_at_the_origin(self):
        with Desktop(150, 100) as desktop:
            process = self.start(desktop)
            wid = desktop.find_window(MAIN_TITLE)
            x, y, _, _ = desktop.frame_geometry(wid)
            self.assertEqual((x, y), (0, 0))
            self.close_with_alt_f4(desktop, process, wid)

    def test_failure_box_is_titled_after_the_executable_and_the_window_still_shows(self):
        with Desktop() as desktop:
            copy = os.path.join(desktop.scratch, "AB.CD")
            shutil.copy(QUINDRAL, copy)
            shutil.copytree(os.path.join(os.path.dirname(QUINDRAL), "vaskol"),
                            os.path.join(desktop.scratch, "vaskol"))
            # A serial device that is not there: the start-up read fails.
            process = self.launch(desktop, copy,
                                  {"VASKOL_BACKEND": "tty:/nonexistent/quindral-serial-device"})
            box = desktop.find_window("^Ab$")
            desktop.wait_active(box)
            desktop.key("Return")
            wid = desktop.find_window(MAIN_TITLE)
            wait_for(lambda: desktop.window_gone(box), what="the box to close")
            self.close_with_alt_f4(desktop, process, wid)

    def test_an_empty_application_title_gives_the_failure_box_an_empty_title(self):
        with Desktop() as desktop:
            copy = os.path.join(desktop.scratch, ".quindral")  # a title of nothing
            shutil.copy(QUINDRAL, copy)
            shutil.copytree(os.path.join(os.path.dirname(QUINDRAL), "vaskol"),
                            os.path.join(desktop.scratch, "vaskol"))
            process = self.launch(desktop, copy,
                                  {"VASKOL_BACKEND": "tty:/nonexistent/quindral-serial-device"})

            def box():
                ids = desktop.run("xdotool", "search", "--onlyvisible", "--pid", str(process.pid),
                                  check=False).split()
                return int(ids[0]) if ids else None
            wid = wait_for(box, what="the failure box")
            wait_for(lambda: desktop.property(wid, "_NET_WM_NAME") == "",
                     what="the box's title to be empty")
            self.assertEqual(desktop.property(wid, "WM_NAME"), "")
            desktop.wait_active(wid)
            desktop.key("Return")
            main = desktop.find_window(MAIN_TITLE)
            self.close_with_alt_f4(desktop, process, main)

    def test_without_the_port_privilege_one_box_then_the_program_carries_on(self):
        # The default backend, with CAP_SYS_RAWIO taken away: checked first, so
        # that the program can never reach this machine's own ports.
        drop = ("setpriv", "--inh-caps=-sys_rawio", "--bounding-set=-sys_rawio", "--")
        status = subprocess.run([*drop, "cat", "/proc/self/status"], capture_output=True,
                                text=True, check=True).stdout
        effective = int(re.search(r"CapEff:\s*([0-9a-f]+)", status).group(1), 16)
        self.assertFalse(effective & (1 << 17), "CAP_SYS_RAWIO was not taken away")
        with Desktop() as desktop:
            process = self.launch(desktop, QUINDRAL, {}, wrapper=drop)
            box = desktop.find_window("^Quindral$")  # the failure box, under the title
            desktop.wait_active(box)
            desktop.key("Return")
            wid = desktop.find_window(MAIN_TITLE)
            desktop.wait_active(wid)
            self.assertEqual(desktop.run("xdotool", "search", "--onlyvisible", "--name",
                                         "^Quindral$", check=False).split(), [])
            desktop.type("65")
            desktop.key("Return")  # the send fails the same way, and is reported
            box = desktop.find_window("^Quindral$")
            desktop.wait_active(box)
            desktop.key("Return")
            self.close_with_alt_f4(desktop, process, wid)


if __name__ == "__main__":
    unittest.main(verbosity=2)
