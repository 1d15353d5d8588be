// The simulated UART's far end: a terminal that is on (CTS, DSR and DCD
// asserted), takes every byte and sends nothing.
#pragma once

#include "SerialLine.h"
#include "serial_reg.h"

namespace vaskol {

class QuietTerminal : public SerialLine
{
public:
    Expected<LineSettings> settings() override { return LineSettings{}; } // the chip's reset state
    Expected<void> transmit(std::uint8_t) override { return {}; }
    Expected<std::vector<std::uint8_t>> receive() override { return std::vector<std::uint8_t>{}; }
    Expected<std::uint8_t> modemInputs() override
    {
        return std::uint8_t{uart::MSR_CTS | uart::MSR_DSR | uart::MSR_DCD};
    }
    Expected<void> setModemOutputs(bool, bool) override { return {}; }
    Expected<void> configure(const LineSettings &) override { return {}; }
};

} // namespace vaskol
