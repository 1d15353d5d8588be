"""A QEMU guest for the port library: an initramfs holding busybox, the
library and its port helper in their installed places, the grant command and
setcap, an ordinary user (1000) and the group dialout (20); booted on
Debian's generic kernel (guest_kernel.py) with the first serial port and
port 0x80 recorded into files.

    root = Initramfs(scratch, libvaskol, helper, grant)
    root.add("/probe", probe)            # plus its shared libraries
    root.add_modules("usbcore")          # /lib/modules/usbcore.ko, for insmod
    console, com1, port80 = boot(root.archive(init_script), scratch)
    # more devices: boot(..., extra=["-device", ...])"""

import os
import re
import shutil
import subprocess

from guest_kernel import guest_kernel

PRIVATE = "/usr/lib/x86_64-linux-gnu/quindral"  # where the package installs the library and its helper
USER, DIALOUT = 1000, 20


def shared_libraries(*binaries):
    libraries = set()
    for binary in binaries:
        out = subprocess.run(["ldd", binary], capture_output=True, text=True, check=True).stdout
        libraries.update(re.findall(r"(/\S+\.so[.\d]*)", out))
    return sorted(libraries)


class Initramfs:
    def __init__(self, scratch, libvaskol, helper, grant):
        self.scratch = scratch
        self.root = os.path.join(scratch, "root")
        for d in ("bin", "proc", "dev", "etc"):
            os.makedirs(os.path.join(self.root, d), exist_ok=True)
        self.add("/bin/busybox", "/bin/busybox")
        os.symlink("busybox", os.path.join(self.root, "bin", "sh"))
        self.add(f"{PRIVATE}/libvaskol.so", libvaskol)
        self.add(f"{PRIVATE}/vaskol-io", helper)
        self.add("/usr/sbin/quindral-grant-port-access", grant)
        for tool in ("setcap", "getcap"):
            self.add(f"/usr/sbin/{tool}", shutil.which(tool))
        with open(os.path.join(self.root, "etc", "group"), "w") as f:
            f.write(f"root:x:0:\ndialout:x:{DIALOUT}:\nuser:x:{USER}:\n")
        with open(os.path.join(self.root, "etc", "passwd"), "w") as f:
            f.write(f"root:x:0:0:root:/:/bin/sh\nuser:x:{USER}:{USER}:user:/:/bin/sh\n")

    def add(self, path, source):
        """Copies `source` to `path` in the guest, with the shared libraries it needs."""
        target = os.path.join(self.root, path.lstrip("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy(source, target)
        with open(source, "rb") as f:
            if f.read(4) != b"\x7fELF" or os.path.basename(source) == "busybox":
                return  # a script, or busybox, which is static
        for library in shared_libraries(source):
            if os.path.basename(library) == "libvaskol.so":
                continue
            copy = os.path.join(self.root, library.lstrip("/"))
            if not os.path.exists(copy):
                os.makedirs(os.path.dirname(copy), exist_ok=True)
                shutil.copy(library, copy)

    def add_modules(self, *names):
        """Copies the guest kernel's modules `names` to /lib/modules/NAME.ko,
        for the init script to load with insmod, in its own order."""
        kernel = guest_kernel()
        for name in names:
            target = os.path.join(self.root, "lib", "modules", name + ".ko")
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy(kernel.module(name), target)

    def archive(self, init):
        """The cpio archive, with `init` (a shell script) as the guest's first process."""
        with open(os.path.join(self.root, "init"), "w") as f:
            f.write(init)
        os.chmod(os.path.join(self.root, "init"), 0o755)
        files = subprocess.run(["find", "."], cwd=self.root, capture_output=True,
                               check=True).stdout
        cpio = subprocess.run(["cpio", "-o", "-H", "newc", "--quiet", "--owner", "0:0"],
                              cwd=self.root, input=files, capture_output=True, check=True).stdout
        path = os.path.join(self.scratch, "initramfs.cpio")
        with open(path, "wb") as f:
            f.write(cpio)
        return path


# The start of every init script: busybox's tools, /proc, /dev, the guest's
# first serial port under a name of our own (major 4, minor 64), and the
# library's folder for the programs linked with it.
INIT_PREAMBLE = f"""#!/bin/sh
/bin/busybox --install -s /bin
export PATH=/usr/sbin:/bin LD_LIBRARY_PATH={PRIVATE}
mount -t proc proc /proc
mount -t devtmpfs dev /dev
mknod /dev/guest-com1 c 4 64
"""


def boot(initramfs, scratch, memory_mib=256, extra=()):
    """Boots the guest, with the QEMU arguments `extra` added; returns its
    console output, and the bytes that reached its first serial port and port 0x80."""
    kernel = guest_kernel()
    com1 = os.path.join(scratch, "com1.bin")
    port80 = os.path.join(scratch, "port80.bin")
    # The console is on the second serial port; the first is the one probed.
    # No delays through port 0x80 (io_delay=none): only the probes write there.
    boot = subprocess.run(
        ["qemu-system-x86_64", "-nodefaults", "-display", "none", "-no-reboot", "-m", str(memory_mib),
         "-kernel", kernel.vmlinuz, "-initrd", initramfs,
         "-append", "console=ttyS1 panic=-1 quiet io_delay=none",
         "-chardev", f"file,id=com1,path={com1}", "-serial", "chardev:com1",
         "-serial", "stdio",
         "-chardev", f"file,id=post,path={port80}",
         "-device", "isa-debugcon,iobase=0x80,chardev=post", *extra],
        capture_output=True, timeout=300)
    with open(com1, "rb") as f, open(port80, "rb") as g:
        return boot.stdout.decode(errors="replace"), f.read(), g.read()
