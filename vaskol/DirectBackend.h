// The PC's own I/O ports, reached with the processor's port instructions after
// ioperm(), or through /dev/port where ioperm() is not available.
#pragma once

#include "Backend.h"

#include <bitset>
#include <string>

namespace vaskol {

class DirectBackend : public Backend
{
public:
    DirectBackend() = default;
    ~DirectBackend() override;

    Expected<std::uint8_t> lire(std::uint16_t port) override;
    Expected<void> sortir_nombre(std::uint16_t port, std::int32_t valeur) override;

private:
    // Grants access to the eight ports of the UART that holds `port`, once.
    Expected<void> grant(std::uint16_t port);

    std::bitset<0x10000 / 8> granted_; // one bit per block of eight ports
    int devPort_ = -1;                 // /dev/port, when ioperm() is not available
};

// The French message for a refused grant: which capability, and how to get it.
std::string missingPrivilegeMessage(std::uint16_t port);

} // namespace vaskol
