"""The install tree and the Debian package: validators, run path, the privilege
command, and the installed program started the way the menu starts it.

Usage: test_install.py BUILD_DIR"""

import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
from desktop import Desktop, read_trace  # noqa: E402

BUILD = sys.argv[1]
APP_ID = "org.quindral.Quindral"


def run(*args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, check=True, **kwargs).stdout


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="quindral-install-")
        cls.root = os.path.join(cls.scratch, "root")
        run("cmake", "--install", BUILD, "--prefix", "/usr", env=dict(os.environ, DESTDIR=cls.root))
        cls.usr = os.path.join(cls.root, "usr")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def path(self, relative):
        return os.path.join(self.usr, relative)

    def test_menu_entry_metainfo_and_man_page_validate(self):
        run("desktop-file-validate", self.path(f"share/applications/{APP_ID}.desktop"))
        out = run("appstreamcli", "validate", "--no-net",
                  self.path(f"share/metainfo/{APP_ID}.metainfo.xml"))
        self.assertIn("Validation was successful", out)
        man = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z",
                              self.path("share/man/man1/Quindral.1")],
                             capture_output=True, text=True)
        self.assertEqual((man.returncode, man.stderr), (0, ""))

    def test_icons(self):
        with open(self.path(f"share/icons/hicolor/32x32/apps/{APP_ID}.png"), "rb") as f:
            header = f.read(24)
        self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual((int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")),
                         (32, 32))
        with open(self.path(f"share/icons/hicolor/scalable/apps/{APP_ID}.svg")) as f:
            self.assertIn('viewBox="0 0 32 32"', f.read())

    def test_library_is_private_and_found_through_the_run_path(self):
        dynamic = run("readelf", "-d", self.path("bin/Quindral"))
        self.assertIn("Library runpath: [$ORIGIN/../lib/quindral]", dynamic)
        self.assertTrue(os.path.exists(self.path("lib/quindral/libvaskol.so")))
        resolved = run("ldd", self.path("bin/Quindral"))
        self.assertRegex(resolved, r"libvaskol\.so => .*/usr/bin/\.\./lib/quindral/libvaskol\.so")

    def test_installed_program_starts_from_the_menu_command(self):
        with open(self.path(f"share/applications/{APP_ID}.desktop")) as f:
            command = re.search(r"^Exec=(.*)$", f.read(), re.M).group(1).split()
        with Desktop() as desktop:
            trace = os.path.join(desktop.scratch, "trace")
            env = dict(desktop.env, VASKOL_BACKEND=f"sim:{trace}",
                       PATH=self.path("bin") + os.pathsep + os.environ["PATH"])
            process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            try:
                wid = desktop.find_window(r"^Quindral\.$")
                desktop.wait_active(wid)
                self.assertEqual(read_trace(trace), ["lire 1022 176"])
                self.assertEqual(desktop.close_with_alt_f4(wid, process), 0)
            finally:
                if process.poll() is None:
                    process.kill()

    def test_privilege_is_granted_to_one_group_and_taken_back(self):
        copy = os.path.join(self.scratch, "Quindral-copy")  # never run: only its file is looked at
        shutil.copy(self.path("bin/Quindral"), copy)
        grant = self.path("sbin/quindral-grant-port-access")
        env = dict(os.environ, QUINDRAL_PROGRAM=copy)
        run(grant, env=env)
        info = os.stat(copy)
        self.assertEqual(stat.S_IMODE(info.st_mode), 0o750)
        self.assertEqual(info.st_gid, int(run("getent", "group", "dialout").split(":")[2]))
        self.assertIn("cap_sys_rawio=ep", run("getcap", copy))
        run(grant, "--revoke", env=env)
        self.assertEqual(run("getcap", copy).strip(), "")
        self.assertEqual(stat.S_IMODE(os.stat(copy).st_mode), 0o755)
        os.remove(copy)


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="quindral-deb-")
        run("cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", cls.scratch)
        debs = [f for f in os.listdir(cls.scratch) if f.endswith(".deb")]
        assert len(debs) == 1, debs
        cls.deb = os.path.join(cls.scratch, debs[0])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_control_fields(self):
        self.assertRegex(os.path.basename(self.deb), r"^quindral_0\.1\.0_amd64\.deb$")
        depends = run("dpkg-deb", "-f", self.deb, "Depends")
        for package in ("libc6", "libqt6widgets6", "libqt6gui6", "libqt6core6", "libstdc++6",
                        "qt6-translations-l10n"):
            self.assertIn(package, depends)
        self.assertIn("libcap2-bin", run("dpkg-deb", "-f", self.deb, "Recommends"))

    def test_contents_grant_nothing_at_install(self):
        listing = run("dpkg-deb", "-c", self.deb)
        program = re.search(r"^(\S+) .*\./usr/bin/Quindral$", listing, re.M)
        self.assertEqual(program.group(1), "-rwxr-xr-x")
        for path in ("./usr/lib/quindral/libvaskol.so", "./usr/share/man/man1/Quindral.1",
                     f"./usr/share/applications/{APP_ID}.desktop",
                     "./usr/sbin/quindral-grant-port-access"):
            self.assertIn(path, listing)
        control = os.path.join(self.scratch, "control")
        run("dpkg-deb", "-e", self.deb, control)
        for script in os.listdir(control):
            with open(os.path.join(control, script), errors="replace") as f:
                self.assertNotIn("setcap", f.read(), script)

    def test_extracted_package_runs(self):
        root = os.path.join(self.scratch, "extracted")
        run("dpkg-deb", "-x", self.deb, root)
        with Desktop() as desktop:
            trace = os.path.join(desktop.scratch, "trace")
            process = desktop.start(os.path.join(root, "usr/bin/Quindral"),
                                    {"VASKOL_BACKEND": f"sim:{trace}"})
            try:
                wid = desktop.find_window(r"^Quindral\.$")
                desktop.wait_active(wid)
                desktop.type("$41")
                desktop.key("Return")
                self.assertEqual(desktop.close_with_alt_f4(wid, process), 0)
                self.assertEqual(read_trace(trace), ["lire 1022 176", "sortir_nombre 1016 65"])
            finally:
                process.stdout.close()
                if process.poll() is None:
                    process.kill()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
