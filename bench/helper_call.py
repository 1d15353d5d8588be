"""The cost of a call through the port helper against an in-process call,
measured in a QEMU guest (the only place this machine's tests reach ports).

Usage: helper_call.py BUILD_DIR   prints one line per way, ns per call"""

import os
import re
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from guest import INIT_PREAMBLE, Initramfs, boot  # noqa: E402

INIT = INIT_PREAMBLE + """quindral-grant-port-access >/dev/null
/bench in-process
/bench helper
poweroff -f
"""


def measure(build):
    """{way: (lire ns, sortir_nombre ns)} for 'in-process' and 'helper'."""
    with tempfile.TemporaryDirectory(prefix="quindral-bench-") as scratch:
        root = Initramfs(scratch, os.path.join(build, "vaskol", "libvaskol.so"),
                         os.path.join(build, "vaskol", "vaskol-io"),
                         os.path.join(build, "packaging", "quindral-grant-port-access"))
        root.add("/bench", os.path.join(build, "bench", "HelperCall"))
        console, _, _ = boot(root.archive(INIT), scratch)
    found = dict((way, (float(r), float(w))) for way, r, w in
                 re.findall(r"^(in-process|helper) lire (\S+) sortir_nombre (\S+)", console, re.M))
    if len(found) != 2:
        raise RuntimeError(f"no figures from the guest:\n{console}")
    return found


if __name__ == "__main__":
    for way, (read, write) in measure(os.path.abspath(sys.argv[1])).items():
        print(f"{way:12} lire {read:8.0f} ns   sortir_nombre {write:8.0f} ns")
