// The PC's own I/O ports. A process that may reach them itself (root, or one
// holding CAP_SYS_RAWIO) does so in-process, with the processor's port
// instructions after ioperm(), or through /dev/port where ioperm() is not
// available. Any other process goes through the port helper vaskol-io, which
// alone holds the privilege, for the serial ports' registers only.
#pragma once

#include "Backend.h"
#include "PortHelper.h"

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
    // Grants this process access to the eight ports of the UART that holds
    // `port`, once; or, when it lacks the privilege, turns to the helper.
    Expected<void> grant(std::uint16_t port);

    std::bitset<0x10000 / 8> granted_; // one bit per block of eight ports
    int devPort_ = -1;                 // /dev/port, when ioperm() is not available
    PortHelper helper_;
    bool throughHelper_ = false;
};

} // namespace vaskol
