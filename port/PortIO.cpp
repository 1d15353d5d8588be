/*
 * Wraps the library's two port calls; a negative result becomes std::runtime_error carrying the
 * library's error text.
 */
#include "PortIO.h"

#include <vaskol.h>

#include <stdexcept>

namespace port {

namespace {
[[noreturn]] void raiseLibraryFailure()
{
    throw std::runtime_error(::vaskol_erreur());
}
} // namespace

std::uint8_t lire(std::uint16_t port)
{
    // A negative value means failure; otherwise the byte read.
    const int octet = ::lire(port);
    if (octet < 0)
        raiseLibraryFailure();
    return static_cast<std::uint8_t>(octet);
}

void sortir_nombre(std::uint16_t port, std::int32_t valeur)
{
    if (::sortir_nombre(port, valeur) < 0)
        raiseLibraryFailure();
}

} // namespace port
