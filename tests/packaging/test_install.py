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

    def test_port_helper_is_beside_the_library_and_needs_only_libc(self):
        helper = self.path(f"lib/{multiarch()}/quindral/vaskol-io")
        self.assertEqual(stat.S_IMODE(os.stat(helper).st_mode), 0o755)
        needed = re.findall(r"\(NEEDED\).*\[(.*)\]", run("readelf", "-d", helper))
        self.assertEqual(needed, ["libc.so.6"])


def group_id(name):
    return int(run("getent", "group", name).split(":")[2])


class GrantCommand(unittest.TestCase):
    """quindral-grant-port-access on a prefix of its own: the command, the
    helper and the program, as installed."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="quindral-grant-")
        run("cmake", "--build", BUILD, "--target", "preinstall")
        run("cmake", "--install", BUILD, "--prefix", "/usr",
            env=dict(os.environ, DESTDIR=self.scratch))
        usr = os.path.join(self.scratch, "usr")
        self.grant = os.path.join(usr, "sbin", "quindral-grant-port-access")
        self.helper = os.path.join(usr, "lib", multiarch(), "quindral", "vaskol-io")
        self.program = os.path.join(usr, "bin", "Quindral")
        self.env = dict(os.environ)
        self.env.pop("DPKG_ADMINDIR", None)

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def command(self, *args):
        return subprocess.run([self.grant, *args], env=self.env, capture_output=True, text=True)

    def file_state(self, path):
        info = os.stat(path)
        return stat.S_IMODE(info.st_mode), info.st_uid, info.st_gid, run("getcap", path).strip()

    def assert_untouched(self):
        self.assertEqual(self.file_state(self.helper), (0o755, 0, 0, ""))

    def assert_granted(self, group):
        mode, uid, gid, caps = self.file_state(self.helper)
        self.assertEqual((mode, uid, gid), (0o750, 0, group_id(group)))
        self.assertRegex(caps, r" cap_sys_rawio=ep$")

    def fake_package_database(self):
        """A dpkg database of our own that says the helper is the package's."""
        admin = os.path.join(self.scratch, "dpkg")
        os.makedirs(os.path.join(admin, "info"))
        with open(os.path.join(admin, "status"), "w") as f:
            f.write("Package: quindral\nStatus: install ok installed\nVersion: 0.1.0\n"
                    "Architecture: amd64\nMaintainer: x <x@example.org>\nDescription: x\n\n")
        with open(os.path.join(admin, "info", "quindral.list"), "w") as f:
            f.write(self.helper + "\n")
        open(os.path.join(admin, "statoverride"), "w").close()
        self.env["DPKG_ADMINDIR"] = admin
        return os.path.join(admin, "statoverride")

    def test_help_and_wrong_arguments_change_nothing(self):
        for args, status in ((["--help"], 0), (["-h"], 0), (["--help", "staff"], 0),
                             (["--bogus"], 2), (["dialout", "staff"], 2),
                             (["--revoke", "dialout"], 2), (["no-such-group-here"], 1),
                             ([""], 1), (["--", ""], 1)):
            with self.subTest(args=args):
                done = self.command(*args)
                self.assertEqual(done.returncode, status, done.stderr)
                if status == 0:
                    self.assertIn("Usage: quindral-grant-port-access", done.stdout)
                    self.assertIn(self.helper, done.stdout)
                self.assert_untouched()

    def test_grant_and_revoke_outside_a_package(self):
        # A capability left on the program by an earlier way of granting goes.
        run("setcap", "cap_sys_rawio+ep", self.program)
        done = self.command()
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assert_granted("dialout")
        self.assertEqual(run("getcap", self.program).strip(), "")
        self.assertEqual(self.command("staff").returncode, 0)
        self.assert_granted("staff")
        run("setcap", "cap_sys_rawio+ep", self.program)
        done = self.command("--revoke")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assert_untouched()
        self.assertEqual(run("getcap", self.program).strip(), "")

    def test_a_helper_others_could_change_is_refused(self):
        folder = os.path.dirname(self.helper)
        for owner, mode in ((0, 0o777), (65534, 0o755)):
            with self.subTest(owner=owner, mode=oct(mode)):
                os.chown(folder, owner, 0)
                os.chmod(folder, mode)
                done = self.command()
                self.assertEqual(done.returncode, 1, done.stdout)
                self.assertIn(folder, done.stderr)
                os.chown(folder, 0, 0)
                os.chmod(folder, 0o755)
                self.assert_untouched()

    def test_grant_of_a_packaged_helper_is_recorded_for_upgrades(self):
        overrides = self.fake_package_database()
        self.assertEqual(self.command("staff").returncode, 0)
        self.assert_granted("staff")
        with open(overrides) as f:
            self.assertEqual(f.read().split(), ["root", "staff", "750", self.helper])
        self.assertEqual(self.command("dialout").returncode, 0)  # a new choice replaces it
        with open(overrides) as f:
            self.assertEqual(f.read().split(), ["root", "dialout", "750", self.helper])
        self.assertEqual(self.command("--revoke").returncode, 0)
        self.assert_untouched()
        with open(overrides) as f:
            self.assertEqual(f.read().strip(), "")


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
        private = f"./usr/lib/{multiarch()}/quindral"
        for executable in ("./usr/bin/Quindral", f"{private}/vaskol-io"):
            mode = re.search(rf"^(\S+) .*{re.escape(executable)}$", listing, re.M)
            self.assertEqual(mode.group(1), "-rwxr-xr-x", executable)
        for path in (f"{private}/libvaskol.so", "./usr/share/man/man1/Quindral.1.gz",
                     "./usr/share/man/man8/quindral-grant-port-access.8.gz",
                     f"./usr/share/applications/{APP_ID}.desktop",
                     "./usr/sbin/quindral-grant-port-access"):
            self.assertIn(path, listing)

    def test_lintian_finds_no_error_or_warning(self):
        # Info and pedantic tags are shown too; the README says why each one stays.
        report = subprocess.run(["lintian", "--pedantic", "--display-info", "--fail-on",
                                 "error,warning", "--tag-display-limit", "0", self.deb],
                                capture_output=True, text=True)
        self.assertEqual(report.returncode, 0, report.stdout + report.stderr)
        self.assertNotRegex(report.stdout, r"(?m)^[EW]: ")
        # Every binary is hardened and stripped as Debian's own are.
        self.assertNotRegex(report.stdout, r"(?m)^I: .*(hardening-|binary-has-unneeded-section)")

    def test_maintainer_scripts_keep_only_an_administrators_grant(self):
        """postinst sets the capability again where the grant command recorded
        a group and mode (dpkg has applied them by then), and nowhere else;
        a purge forgets the record. Run against an unpacked tree and a dpkg
        database of our own (DPKG_ROOT, DPKG_ADMINDIR)."""
        root = os.path.join(self.scratch, "scripts-root")
        control = os.path.join(self.scratch, "scripts-control")
        admin = os.path.join(self.scratch, "scripts-dpkg")
        run("dpkg-deb", "-x", self.deb, root)
        run("dpkg-deb", "-e", self.deb, control)
        os.makedirs(admin)
        overrides = os.path.join(admin, "statoverride")
        env = dict(os.environ, DPKG_ROOT=root, DPKG_ADMINDIR=admin)
        installed = f"/usr/lib/{multiarch()}/quindral/vaskol-io"
        helper = root + installed
        for recorded, caps in (("", ""), (f"root dialout 0750 {installed}\n", "cap_sys_rawio=ep"),
                               (f"root root 0755 {installed}\n", "")):
            with self.subTest(recorded=recorded):
                # As unpacked by an upgrade: a new file, with no capability.
                subprocess.run(["setcap", "-r", helper], capture_output=True)
                with open(overrides, "w") as f:
                    f.write(recorded)
                run(os.path.join(control, "postinst"), "configure", "0.1.0", env=env)
                self.assertEqual(run("getcap", helper).strip()[len(helper):].strip(), caps)
        run(os.path.join(control, "postrm"), "remove", env=env)
        with open(overrides) as f:
            self.assertNotEqual(f.read(), "")
        run(os.path.join(control, "postrm"), "purge", env=env)
        with open(overrides) as f:
            self.assertEqual(f.read().strip(), "")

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
