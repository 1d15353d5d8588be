"""Sending values from the built program with real X input, read back from the
simulated UART's trace: every way to send, and the error box."""

import os
import unittest

from desktop import Desktop, KeyWatcher, read_trace, wait_for

QUINDRAL = os.environ["QUINDRAL"]
MAIN_TITLE = r"^Quindral\.$"
BUTTON_CENTRE = (40 + 75 // 2, 64 + 25 // 2)  # in the window's client area


class Sending(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        self.trace = os.path.join(self.desktop.scratch, "trace")
        self.process = self.desktop.start(QUINDRAL, {"VASKOL_BACKEND": f"sim:{self.trace}"})
        self.addCleanup(self.process.stdout.close)
        self.addCleanup(lambda: self.process.poll() is None and self.process.kill())
        self.wid = self.desktop.find_window(MAIN_TITLE)
        self.desktop.wait_active(self.wid)

    def sends(self):
        return [line for line in read_trace(self.trace) if line.startswith("sortir_nombre")]

    def wait_sends(self, expected):
        try:
            wait_for(lambda: self.sends() == expected, timeout=5, what="the sends")
        except TimeoutError:
            self.assertEqual(self.sends(), expected)

    def replace_text(self, text):
        self.desktop.key("ctrl+a")
        self.desktop.type(text)

    def test_every_way_to_send_sends_once(self):
        d = self.desktop
        expected = []

        def sent(value):
            expected.append(f"sortir_nombre 1016 {value}")
            self.wait_sends(expected)

        d.type("$41")
        d.key("Return")
        sent(65)
        d.key("Return")  # the same text again: a second send, not merged
        sent(65)
        self.replace_text("-1")
        d.key("shift+Return")
        sent(-1)
        self.replace_text("300")
        d.key("ctrl+Return")
        sent(300)
        self.replace_text("  7")
        d.key("alt+Return")
        sent(7)
        d.key("Tab")  # to the button
        d.key("space")
        sent(7)
        d.key("Return")
        sent(7)
        d.key("shift+Return")  # on the button Enter with a modifier does nothing
        d.key("Tab")  # back to the field, whose text is then selected whole
        d.type("$80000000")
        d.key("Return")
        sent(-2147483648)
        d.click(self.wid, *BUTTON_CENTRE)
        sent(-2147483648)

        self.assertEqual(d.close_with_alt_f4(self.wid, self.process), 0)
        self.assertEqual(read_trace(self.trace), ["lire 1022 176"] + expected)

    def test_held_space_clicks_once_held_enter_sends_at_every_repeat(self):
        d = self.desktop
        keys = KeyWatcher(d, self.wid)
        self.addCleanup(keys.close)
        d.type("7")
        d.key("Tab")  # to the button
        d.hold("space")
        # Held until the X server has repeated it, each repeat a release and a press.
        wait_for(lambda: keys.presses("space") >= 4, what="Space to repeat")
        d.release("space")
        d.key("shift+Tab")  # back to the field, its text selected
        d.type("8")
        d.hold("Return")
        wait_for(lambda: keys.presses("Return") >= 4, what="Enter to repeat")
        d.release("Return")
        keys.settle()
        presses = keys.presses("Return")
        self.wait_sends(["sortir_nombre 1016 7"] + ["sortir_nombre 1016 8"] * presses)

    def test_invalid_text_gets_the_error_box_and_nothing_is_sent(self):
        d = self.desktop
        d.type("6S")
        d.key("Return")
        box = d.find_window("^Erreur$")
        d.wait_active(box)
        x, y, w, h = d.frame_geometry(box)
        self.assertLessEqual(abs(x + w / 2 - d.width / 2), 1)
        self.assertLessEqual(abs(y + h / 2 - d.height / 2), 1)
        self.assertEqual(self.sends(), [])

        d.key("Return")  # closes the box through its default button
        wait_for(lambda: d.window_gone(box), what="the box to close")
        d.wait_active(self.wid)
        # The field kept its text, caret at the end, nothing selected: BackSpace
        # takes the S off, and what is left is sent.
        d.key("BackSpace")
        d.key("Return")
        self.wait_sends(["sortir_nombre 1016 6"])

        self.replace_text("x")
        d.key("Return")
        box = d.find_window("^Erreur$")
        d.wait_active(box)
        d.key("Escape")  # Escape closes it too
        wait_for(lambda: d.window_gone(box), what="the box to close")
        d.wait_active(self.wid)
        self.assertEqual(self.sends(), ["sortir_nombre 1016 6"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
