/*
 * Reaches the machine's ports by the first way that works: ioperm() on the eight ports of the UART
 * holding the port, else /dev/port, else the port helper when the process lacks the privilege.
 * grant runs before every read and write and records its choice in granted_, devPort_ or
 * throughHelper_. lire and sortir_nombre then test the helper first, then /dev/port, then the port
 * instructions.
 */
#include "DirectBackend.h"

#include "Messages.h"
#include "serial_reg.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define VASKOL_HAVE_IOPERM 1
#endif

namespace vaskol {

DirectBackend::~DirectBackend()
{
    if (devPort_ >= 0)
        ::close(devPort_);
}

Expected<void> DirectBackend::grant(std::uint16_t port)
{
    // With blocks of eight ports, port 0x3FD gives block 0x3FD / 8 = 0x7F, so later calls for that
    // UART skip ioperm().
    const std::size_t block = port / uart::kRegisterCount;
    // Once /dev/port is open or the helper is chosen, that choice holds for every later port and
    // no ioperm() is tried again.
    if (granted_[block] || devPort_ >= 0 || throughHelper_)
        return {};
#ifdef VASKOL_HAVE_IOPERM
    // Only the eight ports of this UART, never the whole I/O space (iopl).
    if (::ioperm(port & uart::kBaseMask, uart::kRegisterCount, 1) == 0) {
        granted_[block] = true;
        return {};
    }
    // EPERM means this process lacks the privilege, not that the kernel lacks the call, so the
    // helper is used.
    if (errno == EPERM) {
        throughHelper_ = true;
        return {};
    }
    // Only ENOSYS falls through to /dev/port; any other errno fails this call.
    if (errno != ENOSYS)
        return Error("ioperm() a échoué pour le port " + portName(port) + " : " +
                         describeSystemError(errno) + "." + kWithoutHardware,
                     errno);
#endif
    // No ioperm() here: the kernel's /dev/port, if it has one.
    devPort_ = ::open("/dev/port", O_RDWR | O_CLOEXEC);
    if (devPort_ >= 0)
        return {};
    // A /dev/port closed to this user by its permissions also defers to the helper, whose greeting
    // reports whether it does better.
    if (errno == EPERM || errno == EACCES) {
        throughHelper_ = true;
        return {};
    }
    return Error("Aucun accès direct aux ports sur ce système (ni ioperm, ni /dev/port : " +
                     describeSystemError(errno) + ")." + kWithoutHardware,
                 errno);
}

Expected<std::uint8_t> DirectBackend::lire(std::uint16_t port)
{
    if (auto granted = grant(port); !granted)
        return granted.error();
    if (throughHelper_)
        return helper_.lire(port);
    if (devPort_ >= 0) {
        std::uint8_t octet = 0;
        // The pread offset is the port number: /dev/port maps each byte offset to that I/O port.
        if (::pread(devPort_, &octet, 1, port) != 1)
            return Error::system("Lecture du port " + portName(port) + " impossible", errno);
        return octet;
    }
#ifdef VASKOL_HAVE_IOPERM
    return ::inb(port);
#else
    return Error("Lecture du port " + portName(port) + " impossible.");
#endif
}

Expected<void> DirectBackend::sortir_nombre(std::uint16_t port, std::int32_t valeur)
{
    if (auto granted = grant(port); !granted)
        return granted;
    // For example, 0x1234 sends 0x34 and -1 sends 0xFF.
    const auto octet = static_cast<std::uint8_t>(valeur); // a port takes the low 8 bits
    if (throughHelper_)
        return helper_.sortir(port, octet);
    if (devPort_ >= 0) {
        if (::pwrite(devPort_, &octet, 1, port) != 1)
            return Error::system("Écriture sur le port " + portName(port) + " impossible", errno);
        return {};
    }
#ifdef VASKOL_HAVE_IOPERM
    ::outb(octet, port);
    return {};
#else
    return Error("Écriture sur le port " + portName(port) + " impossible.");
#endif
}

} // namespace vaskol
