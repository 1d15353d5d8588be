// Runs inside a QEMU guest, as root, with VASKOL_BACKEND=tty:DEVICE, DEVICE
// being a USB serial adapter's node: drives it through libvaskol and prints
// what it saw on the console.
//
//   usb_probe DEVICE REQUESTS
//
// REQUESTS is a line to the test outside the guest, which unplugs the
// adapter when it reads "unplug" there and plugs it back at "plug".
#include "Framing.h"

#include <vaskol.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

const int kValues[] = {65, 0, 255, 300, -1, 10, 13, 128, -2147483647 - 1, 2147483647};
constexpr unsigned kBase = probe::kRegisterBase;
constexpr unsigned kModemStatus = kBase + 6;
constexpr int kEightMarkOne = 0x2B; // LCR: 8 data bits, stick parity 1, 1 stop bit

void report(const char *what, int result)
{
    std::printf("%s %d %s\n", what, result, result < 0 ? vaskol_erreur() : "");
}

bool ask(const char *requests, const char *request)
{
    const int fd = ::open(requests, O_WRONLY | O_NOCTTY);
    if (fd < 0)
        return false;
    const bool sent =
        ::write(fd, request, std::strlen(request)) == static_cast<ssize_t>(std::strlen(request)) &&
        ::tcdrain(fd) == 0;
    ::close(fd);
    return sent;
}

// Waits up to 30 seconds for the device node to be there, or gone.
bool waitFor(const char *device, bool there)
{
    for (int i = 0; i < 3000; ++i) {
        if ((::access(device, F_OK) == 0) == there)
            return true;
        ::usleep(10000);
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const char *device = argv[1];
    const char *requests = argv[2];
    report("lire", lire(kModemStatus));
    for (int value : kValues) {
        const int result = sortir_nombre(kBase, value);
        std::printf("sortir %d %d %s\n", value, result, result < 0 ? vaskol_erreur() : "");
    }
    // Mark parity: the driver takes it, whatever the adapter makes of it.
    report("mark", sortir_nombre(kBase + 3, kEightMarkOne));
    probe::printHeldFraming("held-mark", device);
    report("framing", probe::setSevenEvenTwoAt9600());
    probe::printHeldFraming("held", device);
    report("framed-sortir", sortir_nombre(kBase, 0xC6));

    // Pulled out while the library holds it: the next call fails, and so
    // does every call until it is back.
    std::fflush(stdout);
    std::printf("unplugged %d\n", ask(requests, "unplug\n") && waitFor(device, false));
    report("unplugged-sortir", sortir_nombre(kBase, 'X'));
    report("unplugged-lire", lire(kModemStatus));
    // Plugged back: the library opens it again, with the framing it had set.
    std::fflush(stdout);
    std::printf("replugged %d\n", ask(requests, "plug\n") && waitFor(device, true));
    report("replugged-sortir", sortir_nombre(kBase, 'R'));
    probe::printHeldFraming("held-again", device);
    std::fflush(stdout);
    return 0;
}
