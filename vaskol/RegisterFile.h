// A 16550's register file at a base port, over a line to the outside world:
// a terminal device (tty), or a quiet terminal with a trace of the calls (sim).
#pragma once

#include "Backend.h"
#include "SerialLine.h"
#include "Trace.h"
#include "Uart16550.h"

#include <memory>
#include <optional>
#include <string>

namespace vaskol {

class RegisterFile : public Backend
{
public:
    // `uart` names the register file in messages ("l'UART de « /dev/ttyUSB0 »").
    RegisterFile(std::uint16_t base, std::string uart, std::unique_ptr<SerialLine> line,
                 std::optional<Trace> trace = std::nullopt);

    Expected<std::uint8_t> lire(std::uint16_t port) override;
    Expected<void> sortir_nombre(std::uint16_t port, std::int32_t valeur) override;

private:
    // Before any access: the port is the UART's, the trace is open, and at the
    // first call the register file takes the line's settings as it finds them.
    Expected<void> prepare(std::uint16_t port);

    std::uint16_t base_;
    std::string name_;
    std::unique_ptr<SerialLine> line_;
    Uart16550 uart_{*line_};
    std::optional<Trace> trace_;
    bool loaded_ = false;
};

} // namespace vaskol
