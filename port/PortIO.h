// The program's binding to the port I/O library.
#pragma once

#include <cstdint>

namespace port {

// Base I/O address of the first serial port (COM1).
inline constexpr std::int32_t AdresseCom1 = 0x3F8;

// The I/O port at `decalage` from `adresse`: the low 16 bits of the address,
// plus the offset in 16-bit arithmetic.
constexpr std::uint16_t Port(std::int32_t adresse, std::uint16_t decalage = 0)
{
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(adresse) + decalage);
}

// Both throw std::runtime_error with the library's message when the call fails.
std::uint8_t lire(std::uint16_t port);
void sortir_nombre(std::uint16_t port, std::int32_t valeur);

} // namespace port
