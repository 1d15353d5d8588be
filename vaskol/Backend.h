// The one interface every way of reaching a port implements, and the choice
// among them.
#pragma once

#include "Error.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace vaskol {

// A backend answers the library's two calls. Making one does no I/O: a
// device or file is reached at the first call, and failing to reach it is
// that call's failure.
//
// Which ports answer: the machine's own bus (direct) answers every port, as
// the hardware does, to a process that may reach it itself; through the port
// helper, only the registers of COM1 to COM4 answer. A register file over a
// line (tty, sim) is one UART's eight ports and nothing else: any other port
// fails, naming the UART's ports. Nothing stands behind it, and a success
// there (a read of 0xFF, a write taken) would report as done what reached
// nothing.
class Backend
{
public:
    virtual ~Backend() = default;
    virtual Expected<std::uint8_t> lire(std::uint16_t port) = 0;
    virtual Expected<void> sortir_nombre(std::uint16_t port, std::int32_t valeur) = 0;
};

// The backend that `setting`, the text of VASKOL_BACKEND, asks for, or why it is refused.
Expected<std::unique_ptr<Backend>> createBackend(std::string_view setting);

} // namespace vaskol
