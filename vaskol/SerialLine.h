// What stands behind a UART's pins: the wire it drives and the lines it senses.
#pragma once

#include "Error.h"

#include <cstdint>
#include <vector>

namespace vaskol {

// Framing and speed, as the line control register and divisor latch set them.
struct LineSettings
{
    unsigned bitsPerWord = 5; // 5 to 8
    unsigned stopBits = 1;    // 1 or 2 (1.5 with 5-bit words is reported as 2)
    enum class Parity { None, Odd, Even, Mark, Space } parity = Parity::None;
    bool breakSignal = false;
    unsigned divisor = 0; // speed = 115200 / divisor; 0 leaves the speed as it is
};

// A line is reached at its first use, never when it is made: every call may
// therefore fail because the line cannot be reached.
class SerialLine
{
public:
    virtual ~SerialLine() = default;
    // The framing and speed the line has now.
    virtual Expected<LineSettings> settings() = 0;
    // Sends one byte, within about a second.
    virtual Expected<void> transmit(std::uint8_t octet) = 0;
    // What arrived since the last call.
    virtual Expected<std::vector<std::uint8_t>> receive() = 0;
    // The modem inputs now asserted, as MSR_CTS | MSR_DSR | MSR_RI | MSR_DCD bits.
    virtual Expected<std::uint8_t> modemInputs() = 0;
    virtual Expected<void> setModemOutputs(bool dtr, bool rts) = 0;
    virtual Expected<void> configure(const LineSettings &settings) = 0;
};

} // namespace vaskol
