"""The program given a capability by mistake and started by an ordinary user
whose own style plugin (QT_PLUGIN_PATH, then -style or QT_STYLE_OVERRIDE)
records the capabilities of the process that loads it: the plugin must find
none. A Qt program that keeps its capabilities is the yardstick that shows the
plugin would see them.

On this machine the copies get cap_net_raw and cap_net_bind_service, never the
port privilege, and run without CAP_SYS_RAWIO in their bounding set: if
dropping failed, the test could not reach this machine's I/O ports. In a QEMU
guest, where no port of this machine is at stake, they get exactly what the
grant of an earlier version gave: cap_sys_rawio+ep.

Usage: test_capabilities.py QUINDRAL LIBVASKOL WITHOUT_DROP PLUGIN AS_USER HELPER GRANT"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

QUINDRAL, LIBVASKOL, WITHOUT_DROP, PLUGIN, AS_USER, HELPER, GRANT = sys.argv[1:8]
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from guest import INIT_PREAMBLE, Initramfs, boot  # noqa: E402
GIVEN = "cap_net_raw,cap_net_bind_service+ep"
GIVEN_MASK = (1 << 13) | (1 << 10)  # CAP_NET_RAW, CAP_NET_BIND_SERVICE
NONE = "0000000000000000"


def capability_lines(text):
    return dict(line.split(":\t") for line in text.splitlines() if line.startswith("Cap"))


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
            return capability_lines(f.read())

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



QT_PLUGINS = "/usr/lib/x86_64-linux-gnu/qt6/plugins"
GUEST_INIT = INIT_PREAMBLE + """mkdir -p /tmp && chmod 1777 /tmp
setcap cap_sys_rawio+ep /usr/bin/Quindral
setcap cap_sys_rawio+ep /usr/bin/without_drop
for program in Quindral without_drop; do
    env -i QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH=/plugins \\
        CAPABILITY_RECORD=/tmp/$program-argument /as_user /usr/bin/$program -style mine
    env -i QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH=/plugins QT_STYLE_OVERRIDE=mine \\
        CAPABILITY_RECORD=/tmp/$program-environment /as_user /usr/bin/$program
    for how in argument environment; do
        echo "RECORD-$program-$how"
        cat /tmp/$program-$how
    done
done
echo RECORDS-END
poweroff -f
"""


class GrantedThePortPrivilegeInAGuest(unittest.TestCase):
    """The program and the yardstick given cap_sys_rawio+ep, as an earlier
    grant did, started in a QEMU guest by an ordinary user with that user's
    own style plugin."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="quindral-guest-caps-")
        root = Initramfs(cls.scratch, LIBVASKOL, HELPER, GRANT)
        root.add("/usr/bin/Quindral", QUINDRAL)
        root.add("/usr/bin/without_drop", WITHOUT_DROP)
        # A privileged program's loader ignores $ORIGIN outside the system's folders.
        root.add("/usr/lib/x86_64-linux-gnu/libvaskol.so", LIBVASKOL)
        root.add(f"{QT_PLUGINS}/platforms/libqoffscreen.so",
                 f"{QT_PLUGINS}/platforms/libqoffscreen.so")
        root.add("/plugins/styles/" + os.path.basename(PLUGIN), PLUGIN)
        root.add("/as_user", AS_USER)
        console, _, _ = boot(root.archive(GUEST_INIT), cls.scratch, memory_mib=1024)
        cls.console = console.replace("\r", "")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def recorded(self, program, how):
        import re
        found = re.search(rf"^RECORD-{program}-{how}\n(.*?)^RECORD", self.console, re.M | re.S)
        self.assertIsNotNone(found, self.console)
        return capability_lines(found.group(1))

    def test_the_plugin_sees_the_port_privilege_of_a_program_that_keeps_it(self):
        for how in ("argument", "environment"):
            with self.subTest(how=how):
                self.assertEqual(self.recorded("without_drop", how)["CapEff"], "0000000000020000")

    def test_the_window_has_dropped_the_port_privilege_before_the_plugin(self):
        for how in ("argument", "environment"):
            with self.subTest(how=how):
                caps = self.recorded("Quindral", how)
                for name in ("CapEff", "CapPrm", "CapInh", "CapAmb"):
                    self.assertEqual(caps[name], NONE, name)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
