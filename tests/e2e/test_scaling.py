"""The built program on high-density screens, as desktops set them up (the
Xft.dpi resource): Qt scales the whole window; the window and the error box
are centred by the screen's own pixels, and every control is inside the client
area."""

import os
import unittest

from desktop import Desktop, read_trace, wait_for

QUINDRAL = os.environ["QUINDRAL"]
MAIN_TITLE = r"^Quindral\.$"
BUTTON_CENTRE = (40 + 75 / 2, 64 + 25 / 2)  # in the window's client area, at scale 1


class Scaling(unittest.TestCase):
    def start(self, desktop):
        self.trace = os.path.join(desktop.scratch, "trace")
        process = desktop.start(QUINDRAL, {"VASKOL_BACKEND": f"sim:{self.trace}"})
        self.addCleanup(process.stdout.close)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        wid = desktop.find_window(MAIN_TITLE)
        desktop.wait_active(wid)
        return wid

    def assertCentred(self, desktop, geometry):
        x, y, w, h = geometry
        # The formula, in the screen's pixels, with the frame as drawn; a pixel
        # of play for Qt's rounding to its own, scaled, pixels.
        self.assertLessEqual(abs(x - max(0, (desktop.width - w) // 2)), 1, geometry)
        self.assertLessEqual(abs(y - max(0, (desktop.height - h) // 2)), 1, geometry)

    def test_scaled_whole_and_centred_at_every_scale(self):
        for dpi in (120, 144, 192):
            scale = dpi / 96
            with self.subTest(dpi=dpi), Desktop(1024, 768, xft_dpi=dpi) as desktop:
                wid = self.start(desktop)
                frame = desktop.frame_geometry(wid)
                self.assertCentred(desktop, frame)
                # The whole window, frame included, scaled as Qt scales it.
                self.assertLessEqual(abs(frame[2] - 162 * scale), 2, frame)
                self.assertLessEqual(abs(frame[3] - 127 * scale), 2, frame)

                # Nothing drawn touches the client area's edges: no control is cut off.
                x, y, w, h = desktop.geometry(wid)
                left, top, right, bottom = desktop.drawn_box((x, y, w, h))
                self.assertTrue(left > 0 and top > 0 and right < w and bottom < h,
                                f"drawn {left},{top} to {right},{bottom} in {w}x{h}")
                # The button is where the scaled layout puts it.
                desktop.type("65")
                desktop.click(wid, round(BUTTON_CENTRE[0] * scale),
                              round(BUTTON_CENTRE[1] * scale))
                wait_for(lambda: "sortir_nombre 1016 65" in read_trace(self.trace),
                         what="the click's send")

                desktop.key("shift+Tab")  # back to the field, its text selected
                desktop.type("6S")
                desktop.key("Return")
                box = desktop.find_window("^Erreur$")
                desktop.wait_active(box)
                self.assertCentred(desktop, desktop.frame_geometry(box))

    def test_a_high_server_resolution_alone_changes_nothing(self):
        with Desktop(1024, 768, server_dpi=192) as desktop:
            wid = self.start(desktop)
            self.assertEqual(desktop.frame_geometry(wid),
                             ((1024 - 162) // 2, (768 - 127) // 2, 162, 127))


if __name__ == "__main__":
    unittest.main(verbosity=2)
