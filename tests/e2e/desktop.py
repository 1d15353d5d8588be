"""A throw-away X desktop for end-to-end tests: Xvfb with the openbox window
manager, real X input through xdotool, and window geometry read with xwininfo."""

import os
import re
import shutil
import subprocess
import tempfile
import threading
import time


def wait_for(predicate, timeout=30.0, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out waiting for {what}")
        time.sleep(interval)


class Desktop:
    def __init__(self, width=1024, height=768, xft_dpi=None, server_dpi=None):
        """xft_dpi: the Xft.dpi resource desktops set on high-density screens;
        server_dpi: the resolution the X server itself reports."""
        self.width, self.height = width, height
        self.scratch = tempfile.mkdtemp(prefix="quindral-e2e-")
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset", *(["-dpi", str(server_dpi)] if server_dpi else [])],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            self.display = ":" + pipe.readline().strip()
        runtime = os.path.join(self.scratch, "runtime")
        os.mkdir(runtime, 0o700)
        self.env = dict(os.environ, DISPLAY=self.display, XDG_RUNTIME_DIR=runtime)
        for name in ("VASKOL_BACKEND", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"):
            self.env.pop(name, None)
        if xft_dpi:
            # As a desktop does, in the root window's resources, before anything starts.
            self.run("xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set",
                     "RESOURCE_MANAGER", f"Xft.dpi:\t{xft_dpi}\n")
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(self._wm_ready, what="the window manager")

    def _wm_ready(self):
        out = self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False)
        return "window id" in out

    def close(self):
        for process in (self.wm, self.xvfb):
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def run(self, *args, check=True):
        done = subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=30)
        if check and done.returncode != 0:
            raise RuntimeError(f"{args}: {done.stderr}")
        return done.stdout

    def start(self, program, env=None, wrapper=()):
        return subprocess.Popen([*wrapper, program], env=dict(self.env, **(env or {})),
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)

    # Windows -------------------------------------------------------------

    def find_window(self, title_regex, timeout=30.0):
        def search():
            out = self.run("xdotool", "search", "--onlyvisible", "--name", title_regex, check=False)
            ids = out.split()
            return int(ids[0]) if ids else None
        return wait_for(search, timeout, what=f"a window named {title_regex}")

    def window_gone(self, wid):
        out = self.run("xwininfo", "-id", str(wid), check=False)
        return "IsViewable" not in out

    def _info(self, wid):
        return self.run("xwininfo", "-id", str(wid))

    def frame_of(self, wid):
        """The window manager's frame around a client: its ancestor just below the root."""
        while True:
            tree = self.run("xwininfo", "-id", str(wid), "-tree")
            root = int(re.search(r"Root window id: (0x[0-9a-f]+)", tree).group(1), 16)
            parent = int(re.search(r"Parent window id: (0x[0-9a-f]+)", tree).group(1), 16)
            if parent == root:
                return wid
            wid = parent

    def geometry(self, wid):
        info = self._info(wid)
        value = lambda name: int(re.search(name + r":\s+(-?\d+)", info).group(1))
        return (value("Absolute upper-left X"), value("Absolute upper-left Y"),
                value("Width"), value("Height"))

    def frame_geometry(self, wid):
        """Wait for the frame to settle (the window manager reframes once), then read it."""
        last = None

        def settled():
            nonlocal last
            now = self.geometry(self.frame_of(wid))
            same, last = now == last, now
            return now if same else None
        return wait_for(settled, interval=0.2, what="the frame to settle")

    def drawn_box(self, area):
        """The box (left, top, right, bottom) around what differs from the
        background in `area` (x, y, width, height) of the screen, relative to it."""
        x, y, w, h = area
        shot = os.path.join(self.scratch, "area.png")
        self.run("import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", shot)
        trim = subprocess.run(["convert", shot, "-format", "%@", "info:"], capture_output=True,
                              text=True, check=True).stdout
        bw, bh, bx, by = map(int, re.fullmatch(r"(\d+)x(\d+)\+(\d+)\+(\d+)", trim.strip()).groups())
        return bx, by, bx + bw, by + bh

    def focused_window(self):
        return int(self.run("xdotool", "getwindowfocus").strip())

    def active_window(self):
        return int(self.run("xdotool", "getactivewindow").strip())

    def wait_active(self, wid):
        return wait_for(lambda: self.active_window() == wid, what=f"window {wid} to be active")

    def close_with_alt_f4(self, wid, process, timeout=10.0):
        """Closes the window as a user would, through the window manager's Alt+F4,
        once the window has the keyboard focus; returns the program's exit code.
        A close that arrives while the window manager is still settling the
        window can be dropped, as it can for a user: then Alt+F4 is pressed again."""
        self.wait_active(wid)
        wait_for(lambda: self.focused_window() == wid, what="the keyboard focus")
        for attempt in range(2):
            self.key("alt+F4")
            try:
                return process.wait(timeout)
            except subprocess.TimeoutExpired:
                if attempt == 1:
                    raise
        return None

    # Input, through the X server as a keyboard and a mouse would ----------

    def key(self, *keys):
        self.run("xdotool", "key", "--delay", "30", *keys)

    def type(self, text):
        self.run("xdotool", "type", "--delay", "30", "--", text)

    def click(self, wid, x, y):
        self.run("xdotool", "mousemove", "--window", str(wid), str(x), str(y), "click", "1")

    def hold(self, key):
        self.run("xdotool", "keydown", key)

    def release(self, key):
        self.run("xdotool", "keyup", key)

    def property(self, wid, name):
        """A text property of a window, or None when it is not set."""
        out = self.run("xprop", "-id", str(wid), name).rstrip("\n")
        match = re.search(r'\) = (?:"(.*)")?$', out)
        return (match.group(1) or "") if match else None


class KeyWatcher:
    """The key events the X server delivers to a window, as a second client
    listening on it sees them (xev): a held key's auto-repeats included, each as
    a release and a press."""

    def __init__(self, desktop, wid):
        self.desktop = desktop
        self.process = subprocess.Popen(
            ["stdbuf", "-oL", "xev", "-id", str(wid), "-event", "keyboard"], env=desktop.env,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.events = []
        threading.Thread(target=self._read, daemon=True).start()
        # Listening once a key that changes nothing comes through.
        wait_for(lambda: desktop.key("Shift_L") or self.presses("Shift_L"),
                 what="the key watcher to listen")

    def _read(self):
        kind = None
        for line in self.process.stdout:
            event = re.match(r"(KeyPress|KeyRelease) event", line)
            if event:
                kind = event.group(1)
            keysym = re.search(r"keysym 0x[0-9a-f]+, (\w+)\)", line)
            if kind and keysym:
                self.events.append((kind, keysym.group(1)))
                kind = None

    def presses(self, key):
        return self.events.count(("KeyPress", key))

    def settle(self):
        """Returns once every event sent so far has been seen."""
        before = self.presses("Shift_L")
        self.desktop.key("Shift_L")
        wait_for(lambda: self.presses("Shift_L") > before, what="the key watcher")

    def close(self):
        self.process.terminate()
        self.process.wait(5)
        self.process.stdout.close()


def read_trace(path):
    try:
        with open(path) as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []
