/*
 * Sets a 7-bit, even-parity, 2-stop-bit, 9600-baud framing through the library's register calls
 * and prints the framing a terminal driver holds for a device. The setter opens the divisor latch
 * with the framing already in LCR, writes the low and then the high divisor byte, and rewrites LCR
 * without the latch bit. The printer reads termios through a descriptor of its own.
 */
#include "Framing.h"

#include <vaskol.h>

#include <cstdio>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace probe {

namespace {

constexpr int kSevenEvenTwo = 0x1E;       // LCR: 7 data bits, even parity, 2 stop bits
constexpr int kDivisorLatchAccess = 0x80; // LCR: DLL and DLM in place of THR and IER
constexpr int kDivisorFor9600 = 12;       // 115200 / 12

// Only three rates are named; any other speed prints "other".
const char *speedName(speed_t speed)
{
    switch (speed) {
    case B9600:
        return "9600";
    case B38400:
        return "38400";
    case B115200:
        return "115200";
    default:
        return "other";
    }
}

} // namespace

int setSevenEvenTwoAt9600()
{
    const int lcr = kRegisterBase + 3;
    // The first write is 0x80 | 0x1E = 0x9E and the high divisor byte is 12 >> 8 = 0. The || stops
    // at the first failing call, so later writes are skipped.
    if (sortir_nombre(lcr, kDivisorLatchAccess | kSevenEvenTwo) != 0 ||
        sortir_nombre(kRegisterBase, kDivisorFor9600) != 0 ||
        sortir_nombre(kRegisterBase + 1, kDivisorFor9600 >> 8) != 0 ||
        sortir_nombre(lcr, kSevenEvenTwo) != 0)
        return -1;
    return 0;
}

void printHeldFraming(const char *who, const char *device)
{
    termios tio{};
    const int fd = ::open(device, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    // The descriptor is closed before printing, whether or not tcgetattr succeeded.
    const bool read = fd >= 0 && ::tcgetattr(fd, &tio) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!read) {
        std::printf("%s unreadable\n", who);
        return;
    }
    const tcflag_t size = tio.c_cflag & CSIZE;
    const int bits = size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8;
    // With PARENB, CMSPAR selects stick parity: PARODD then means mark, otherwise space.
    const char *parity = !(tio.c_cflag & PARENB)  ? "none"
                         : (tio.c_cflag & CMSPAR) ? ((tio.c_cflag & PARODD) ? "mark" : "space")
                         : (tio.c_cflag & PARODD) ? "odd"
                                                  : "even";
    std::printf("%s bits=%d parity=%s stop=%d speed=%s/%s\n", who, bits, parity,
                (tio.c_cflag & CSTOPB) ? 2 : 1, speedName(::cfgetospeed(&tio)),
                speedName(::cfgetispeed(&tio)));
}

} // namespace probe
