// Runs inside a QEMU guest, as its init's only program: drives the guest's
// first serial port through libvaskol and prints what it saw on the console.
//
//   probe direct   the default backend: first without CAP_SYS_RAWIO, then with it
//   probe tty DEV  VASKOL_BACKEND=tty:DEV, DEV being the guest's own device node
//                  for that port, through the guest's serial driver
#include <vaskol.h>

#include <asm/termbits.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const int kValues[] = {65, 0, 255, 300, -1, 10, 13, 128, -2147483647 - 1, 2147483647};

bool setRawIo(bool on)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    if (on)
        data[0].effective |= 1u << CAP_SYS_RAWIO;
    else
        data[0].effective &= ~(1u << CAP_SYS_RAWIO);
    return syscall(SYS_capset, &header, data) == 0;
}

// Prints one call's result and, on failure, its message.
void report(const char *what, int result)
{
    std::printf("%s %d %s\n", what, result, result < 0 ? vaskol_erreur() : "");
}

} // namespace

int main(int argc, char **argv)
{
    const bool direct = argc > 1 && std::strcmp(argv[1], "direct") == 0;
    if (direct) {
        if (!setRawIo(false))
            return 2;
        report("unprivileged", lire(1022));
        if (!setRawIo(true))
            return 2;
    }
    report("lire", lire(1022));
    for (int value : kValues) {
        const int result = sortir_nombre(1016, value);
        std::printf("sortir %d %d %s\n", value, result, result < 0 ? vaskol_erreur() : "");
    }
    report("outside", lire(0x400));
    if (!direct) {
        // 7 bits, even parity: the guest's driver must show it in the device's termios.
        report("lcr", sortir_nombre(1019, 0x1A));
        termios2 tio{};
        const int fd = argc > 2 ? ::open(argv[2], O_RDONLY | O_NOCTTY | O_NONBLOCK) : -1;
        if (fd >= 0 && ::ioctl(fd, TCGETS2, &tio) == 0)
            std::printf("termios cs7=%d parenb=%d parodd=%d\n", (tio.c_cflag & CSIZE) == CS7,
                        (tio.c_cflag & PARENB) != 0, (tio.c_cflag & PARODD) != 0);
        // Divisor 7: 115200 / 7 baud, a speed no standard rate matches.
        const int speedSet = sortir_nombre(1019, 0x9A) == 0 && sortir_nombre(1016, 7) == 0 &&
                                     sortir_nombre(1017, 0) == 0 && sortir_nombre(1019, 0x1A) == 0
                                 ? 0
                                 : -1;
        report("divisor", speedSet);
        if (fd >= 0 && ::ioctl(fd, TCGETS2, &tio) == 0)
            std::printf("speed %u %u\n", tio.c_ospeed, tio.c_ispeed);
    }
    std::fflush(stdout);
    return 0;
}
