#!/usr/bin/env python3
"""Takes the README's screenshots under Xvfb and openbox: the main window with
a value typed, and the error box. Each image is the window with its frame.

Usage: scripts/screenshots.py [OUTPUT_DIR]    (default: docs/)"""

import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from desktop import Desktop  # noqa: E402


def shoot(desktop, wid, path):
    x, y, w, h = desktop.frame_geometry(wid)
    screen = os.path.join(desktop.scratch, "screen.png")
    desktop.run("import", "-window", "root", screen)
    subprocess.run(["convert", screen, "-crop", f"{w}x{h}+{x}+{y}", "+repage", path], check=True)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "docs")
    os.makedirs(out, exist_ok=True)
    program = os.environ.get("QUINDRAL", os.path.join(ROOT, "build", "Quindral"))
    with Desktop(640, 400) as desktop:
        process = desktop.start(program, {"VASKOL_BACKEND": "sim:/dev/null"})
        try:
            main_window = desktop.find_window(r"^Quindral\.$")
            desktop.wait_active(main_window)
            desktop.type("$41")
            shoot(desktop, main_window, os.path.join(out, "window.png"))
            desktop.key("ctrl+a")
            desktop.type("6S")
            desktop.key("Return")
            box = desktop.find_window("^Erreur$")
            desktop.wait_active(box)
            shoot(desktop, box, os.path.join(out, "error-box.png"))
        finally:
            process.kill()
            process.stdout.close()
    print(f"screenshots written to {out}")


if __name__ == "__main__":
    main()
