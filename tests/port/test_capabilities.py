"""The program given a capability by mistake and started by an ordinary user
whose own style plugin (QT_PLUGIN_PATH, then -style or QT_STYLE_OVERRIDE)
records the capabilities of the process that loads it: the plugin must find
none. A Qt program that keeps its capabilities is the yardstick that shows the
plugin would see them.

The copies get cap_net_raw and cap_net_bind_service, never the port privilege,
and run without CAP_SYS_RAWIO in their bounding set: if dropping failed, the
test could not reach this machine's I/O ports. Dropping is the same for every
capability.

Usage: test_capabilities.py QUINDRAL LIBVASKOL WITHOUT_DROP PLUGIN"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

QUINDRAL, LIBVASKOL, WITHOUT_DROP, PLUGIN = sys.argv[1:5]
GIVEN = "cap_net_raw,cap_net_bind_service+ep"
GIVEN_MASK = (1 << 13) | (1 << 10)  # CAP_NET_RAW, CAP_NET_BIND_SERVICE
NONE = "0000000000000000"


def retarget_run_path(program, folder):
    """The loader ignores $ORIGIN in a privileged program outside the system's
    folders: the copy's run path names `folder` instead (CMake pads the build
    tree's run path, so there is room)."""
    with open(program, "rb") as f:
        image = f.read()
    old = image.index(b"$ORIGIN/vaskol")
    end = image.index(b"\0", old)
    new = folder.encode()
    if len(new) > end - old:
        raise unittest.SkipTest(f"no room for {folder} in the run path")
    image = image[:old] + new + b"\0" * (end - old - len(new)) + image[end:]
    with open(program, "wb") as f:
        f.write(image)


class StartedWithACapability(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="q", dir="/tmp")
        os.chmod(cls.scratch, 0o755)
        libdir = os.path.join(cls.scratch, "vaskol")
        styles = os.path.join(cls.scratch, "plugins", "styles")
        os.makedirs(libdir)
        os.makedirs(styles)
        shutil.copy(LIBVASKOL, libdir)
        shutil.copy(PLUGIN, styles)
        cls.records = os.path.join(cls.scratch, "records")
        os.makedirs(cls.records)
        os.chmod(cls.records, 0o1777)
        cls.quindral = os.path.join(cls.scratch, "Quindral")
        cls.without_drop = os.path.join(cls.scratch, "without_drop")
        shutil.copy(QUINDRAL, cls.quindral)
        retarget_run_path(cls.quindral, libdir)
        shutil.copy(WITHOUT_DROP, cls.without_drop)
        for path, _, files in os.walk(cls.scratch):
            for name in files:
                os.chmod(os.path.join(path, name), 0o755)
        for program in (cls.quindral, cls.without_drop):
            given = subprocess.run(["setcap", GIVEN, program], capture_output=True, text=True)
            if given.returncode != 0:
                raise unittest.SkipTest(f"this file system takes no capability: {given.stderr}")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def recorded(self, program, how):
        """The capability lines the plugin recorded, by name."""
        record = os.path.join(self.records, f"{os.path.basename(program)}-{how}")
        env = {"PATH": os.environ["PATH"], "HOME": self.scratch, "QT_QPA_PLATFORM": "offscreen",
               "QT_PLUGIN_PATH": os.path.join(self.scratch, "plugins"),
               "CAPABILITY_RECORD": record}
        arguments = []
        if how == "argument":
            arguments = ["-style", "mine"]
        else:
            env["QT_STYLE_OVERRIDE"] = "mine"
        started = subprocess.run(
            ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--inh-caps=-all",
             "--bounding-set=-sys_rawio", "--", program, *arguments],
            env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(started.returncode, 0, started.stderr)
        with open(record) as f:
            return dict(line.split(":\t") for line in f.read().splitlines())

    def test_the_plugin_sees_a_program_that_keeps_its_capability(self):
        for how in ("argument", "environment"):
            with self.subTest(how=how):
                caps = self.recorded(self.without_drop, how)
                self.assertEqual(int(caps["CapEff"], 16), GIVEN_MASK)

    def test_the_window_has_dropped_every_capability_before_the_plugin(self):
        for how in ("argument", "environment"):
            with self.subTest(how=how):
                caps = self.recorded(self.quindral, how)
                for name in ("CapEff", "CapPrm", "CapInh", "CapAmb"):
                    self.assertEqual(caps[name], NONE, name)
                # The bounding set stays, so the port helper can still get its own.
                self.assertNotEqual(caps["CapBnd"], NONE)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
