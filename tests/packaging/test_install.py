"""The build tree, the install tree and the Debian package: run paths,
validators, lintian, the privilege command, and the installed program started
the way the menu and its action start it.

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
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
APP_ID = "org.quindral.Quindral"


def run(*args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, check=True, **kwargs).stdout


def multiarch():
    return run("dpkg-architecture", "-qDEB_HOST_MULTIARCH").strip()


def elf_files(tree):
    for folder, _, files in os.walk(tree):
        for name in files:
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    if f.read(4) == b"\x7fELF":
                        yield path


def unsafe_run_path_entries(tree):
    """{file: entries} of the RPATH and RUNPATH entries in the tree's ELF files
    that the loader would take relative to the current directory: empty ones,
    and any that start with neither / nor $ORIGIN. Also the files it looked at."""
    unsafe, seen = {}, []
    for path in elf_files(tree):
        seen.append(os.path.relpath(path, tree))
        dynamic = run("readelf", "-d", "-W", path)
        for found in re.findall(r"Library (?:rpath|runpath): \[(.*)\]", dynamic):
            bad = [e for e in found.split(":")
                   if not e.startswith(("/", "$ORIGIN", "${ORIGIN}"))]
            if bad:
                unsafe[os.path.relpath(path, tree)] = found
    return unsafe, seen


def assert_run_paths_safe(test, tree):
    unsafe, seen = unsafe_run_path_entries(tree)
    names = {os.path.basename(path) for path in seen}
    test.assertEqual({"Quindral", "libvaskol.so"} - names, set(), "not found in the tree")
    test.assertEqual(unsafe, {})


class BuildTree(unittest.TestCase):
    def test_no_run_path_entry_is_relative_to_the_current_directory(self):
        assert_run_paths_safe(self, BUILD)


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="quindral-install-")
        cls.root = os.path.join(cls.scratch, "root")
        # The program is relinked for its install place first, as cpack does.
        run("cmake", "--build", BUILD, "--target", "preinstall")
        run("cmake", "--install", BUILD, "--prefix", "/usr", "--strip",
            env=dict(os.environ, DESTDIR=cls.root))
        cls.usr = os.path.join(cls.root, "usr")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def path(self, relative):
        return os.path.join(self.usr, relative)

    def test_menu_entry_metainfo_and_man_pages_validate(self):
        run("desktop-file-validate", self.path(f"share/applications/{APP_ID}.desktop"))
        out = run("appstreamcli", "validate", "--no-net",
                  self.path(f"share/metainfo/{APP_ID}.metainfo.xml"))
        self.assertIn("Validation was successful", out)
        for page in ("man1/Quindral.1.gz", "man8/quindral-grant-port-access.8.gz"):
            source = subprocess.run(["gzip", "-dc", self.path("share/man/" + page)],
                                    capture_output=True, check=True).stdout
            man = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z"], input=source,
                                 capture_output=True)
            self.assertEqual((man.returncode, man.stderr), (0, b""), page)

    def test_no_run_path_entry_is_relative_to_the_current_directory(self):
        assert_run_paths_safe(self, self.root)

    def test_icons(self):
        png = self.path(f"share/icons/hicolor/32x32/apps/{APP_ID}.png")
        with open(png, "rb") as f:
            header = f.read(24)
        self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual((int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")),
                         (32, 32))
        # The menu's icon is the window's: the same pixels as MAINICON.
        pixels = lambda image: subprocess.run(["convert", image, "rgba:-"], capture_output=True,
                                              check=True).stdout
        self.assertEqual(pixels(png), pixels(os.path.join(ROOT, "resources", "MAINICON.xpm")))
        with open(self.path(f"share/icons/hicolor/scalable/apps/{APP_ID}.svg")) as f:
            self.assertIn('viewBox="0 0 32 32"', f.read())

    def test_library_is_private_and_found_through_the_run_path(self):
        private = f"lib/{multiarch()}/quindral"
        dynamic = run("readelf", "-d", self.path("bin/Quindral"))
        self.assertIn(f"Library runpath: [$ORIGIN/../{private}]", dynamic)
        self.assertTrue(os.path.exists(self.path(f"{private}/libvaskol.so")))
        resolved = run("ldd", self.path("bin/Quindral"))
        self.assertRegex(resolved, rf"libvaskol\.so => .*/usr/bin/\.\./{private}/libvaskol\.so")

    def entry(self):
        """The installed menu entry: {group: {key: value}}."""
        groups = {}
        with open(self.path(f"share/applications/{APP_ID}.desktop")) as f:
            for line in f.read().splitlines():
                if line.startswith("["):
                    group = groups.setdefault(line.strip("[]"), {})
                elif "=" in line:
                    key, value = line.split("=", 1)
                    group[key] = value
        return groups

    def start_from_entry(self, desktop, command, env):
        """Starts a menu command with the installed program first on PATH; the
        window that shows is matched to the entry by its WM_CLASS."""
        env = dict(desktop.env, PATH=self.path("bin") + os.pathsep + os.environ["PATH"], **env)
        process = subprocess.Popen(command.split(), env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        self.addCleanup(process.stderr.close)
        wid = desktop.find_window(r"^Quindral\.$")
        desktop.wait_active(wid)
        wm_class = desktop.run("xprop", "-id", str(wid), "WM_CLASS")
        self.assertEqual(re.findall(r'"([^"]*)"', wm_class)[-1],
                         self.entry()["Desktop Entry"]["StartupWMClass"])
        return process, wid

    def test_installed_program_starts_from_the_menu_command(self):
        with Desktop() as desktop:
            trace = os.path.join(desktop.scratch, "trace")
            process, wid = self.start_from_entry(desktop, self.entry()["Desktop Entry"]["Exec"],
                                                 {"VASKOL_BACKEND": f"sim:{trace}"})
            self.assertEqual(read_trace(trace), ["lire 1022 176"])
            self.assertEqual(desktop.close_with_alt_f4(wid, process), 0)

    def test_menu_action_runs_on_the_simulated_uart_with_its_trace_on_standard_error(self):
        entry = self.entry()
        self.assertEqual(entry["Desktop Entry"]["Actions"], "simulated;")
        with Desktop() as desktop:
            # No setting of its own: the action chooses the simulated UART.
            process, wid = self.start_from_entry(
                desktop, entry["Desktop Action simulated"]["Exec"], {})
            desktop.type("$41")
            desktop.key("Return")
            self.assertEqual(desktop.close_with_alt_f4(wid, process), 0)
            self.assertEqual(process.stderr.read().splitlines(),
                             ["lire 1022 176", "sortir_nombre 1016 65"])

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
        for path in (f"./usr/lib/{multiarch()}/quindral/libvaskol.so",
                     "./usr/share/man/man1/Quindral.1.gz",
                     f"./usr/share/applications/{APP_ID}.desktop",
                     "./usr/sbin/quindral-grant-port-access"):
            self.assertIn(path, listing)
        control = os.path.join(self.scratch, "control")
        run("dpkg-deb", "-e", self.deb, control)
        for script in os.listdir(control):
            with open(os.path.join(control, script), errors="replace") as f:
                self.assertNotIn("setcap", f.read(), script)

    def test_lintian_finds_no_error_or_warning(self):
        # Info and pedantic tags are shown too; the README says why each one stays.
        report = subprocess.run(["lintian", "--pedantic", "--display-info", "--fail-on",
                                 "error,warning", "--tag-display-limit", "0", self.deb],
                                capture_output=True, text=True)
        self.assertEqual(report.returncode, 0, report.stdout + report.stderr)
        self.assertNotRegex(report.stdout, r"(?m)^[EW]: ")
        # Every binary is hardened and stripped as Debian's own are.
        self.assertNotRegex(report.stdout, r"(?m)^I: .*(hardening-|binary-has-unneeded-section)")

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
