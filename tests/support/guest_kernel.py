"""The kernel that QEMU guests boot: Debian's generic kernel, taken from its
package file and unpacked into a cache, never installed on this machine.

    from guest_kernel import guest_kernel
    kernel = guest_kernel()          # raises unittest.SkipTest with the reason
    kernel.vmlinuz                   # path of the kernel image
    kernel.module("ftdi_sio")        # path of a module's .ko file

The cache is $QUINDRAL_KERNEL_CACHE, else $XDG_CACHE_HOME/quindral/guest-kernel,
else ~/.cache/quindral/guest-kernel. The package is fetched with
`apt-get download` and unpacked with `dpkg-deb -x`; neither needs root nor
touches the package database."""

import glob
import os
import shutil
import subprocess
import tempfile
import unittest

# Debian's generic kernel: it has /dev/port, ioperm() and the USB serial drivers.
META_PACKAGE = "linux-image-amd64"


class GuestKernel:
    def __init__(self, root):
        self.root = root
        images = sorted(glob.glob(os.path.join(root, "boot", "vmlinuz-*")))
        if not images:
            raise unittest.SkipTest(f"no kernel image in {root}")
        self.vmlinuz = images[-1]
        self.release = os.path.basename(self.vmlinuz)[len("vmlinuz-"):]
        self.modules = os.path.join(root, "lib", "modules", self.release)

    def module(self, name):
        """The path of module `name` (its file name, with - or _, without .ko)."""
        for spelling in {name, name.replace("_", "-"), name.replace("-", "_")}:
            found = glob.glob(os.path.join(self.modules, "kernel", "**", spelling + ".ko"),
                              recursive=True)
            if found:
                return found[0]
        raise unittest.SkipTest(f"module {name} is not in {self.modules}")


def cache_dir():
    if os.environ.get("QUINDRAL_KERNEL_CACHE"):
        return os.environ["QUINDRAL_KERNEL_CACHE"]
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "quindral", "guest-kernel")


def _run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=600, **kwargs)


def _package_name():
    """The versioned kernel package that the meta package depends on."""
    depends = _run(["apt-cache", "depends", META_PACKAGE])
    for line in depends.stdout.splitlines():
        line = line.strip()
        if line.startswith("Depends: linux-image-"):
            return line.split(":", 1)[1].strip()
    raise unittest.SkipTest(
        f"apt-cache does not know {META_PACKAGE} (run apt-get update): {depends.stderr.strip()}")


def guest_kernel():
    """The unpacked kernel, fetched on first use; unittest.SkipTest if it cannot be had."""
    if not shutil.which("apt-get") or not shutil.which("dpkg-deb"):
        raise unittest.SkipTest("apt-get and dpkg-deb are needed to fetch the guest kernel")
    package = _package_name()
    root = os.path.join(cache_dir(), package)
    if os.path.isdir(root):
        return GuestKernel(root)
    os.makedirs(cache_dir(), exist_ok=True)
    with tempfile.TemporaryDirectory(dir=cache_dir()) as scratch:
        # apt's download user must be able to write where the file lands.
        os.chmod(scratch, 0o777)
        fetched = _run(["apt-get", "download", "-q", package], cwd=scratch)
        debs = glob.glob(os.path.join(scratch, "*.deb"))
        if fetched.returncode != 0 or not debs:
            raise unittest.SkipTest(f"apt-get download {package} failed: "
                                    f"{fetched.stderr.strip() or fetched.stdout.strip()}")
        unpacked = os.path.join(scratch, "root")
        extracted = _run(["dpkg-deb", "-x", debs[0], unpacked])
        if extracted.returncode != 0:
            raise unittest.SkipTest(f"dpkg-deb -x {debs[0]} failed: {extracted.stderr.strip()}")
        # Appears whole or not at all, so an interrupted fetch is fetched again.
        os.rename(unpacked, root)
    return GuestKernel(root)
