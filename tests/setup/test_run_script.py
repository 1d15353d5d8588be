"""./run.sh on a tree that is set up and built: without a backend setting it
starts the program on the simulated UART, says so in one line, and shows each
port access on the terminal.

Usage: test_run_script.py BUILD_DIR"""

import os
import subprocess
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from desktop import Desktop  # noqa: E402

BUILD = sys.argv[1]


class RunScript(unittest.TestCase):
    def test_without_a_setting_the_program_runs_on_the_simulated_uart(self):
        with Desktop() as desktop:  # its environment has no VASKOL_BACKEND
            process = subprocess.Popen([os.path.join(ROOT, "run.sh")],
                                       env=dict(desktop.env, BUILD_DIR=BUILD),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            self.addCleanup(lambda: process.poll() is None and process.kill())
            self.addCleanup(process.stderr.close)
            wid = desktop.find_window(r"^Quindral\.$")
            desktop.type("65")
            desktop.key("Return")
            self.assertEqual(desktop.close_with_alt_f4(wid, process), 0)
            lines = process.stderr.read().splitlines()
            # The one line, then the trace: nothing else on standard error.
            self.assertEqual(len(lines), 3, lines)
            self.assertIn("simulated UART", lines[0])
            self.assertIn("VASKOL_BACKEND=direct ./run.sh", lines[0])
            self.assertEqual(lines[1:], ["lire 1022 176", "sortir_nombre 1016 65"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
