// What stands behind a UART's pins: the wire it drives and the lines it senses.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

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

// Every call returns the empty string on success, or the failure's message.
class SerialLine
{
public:
    virtual ~SerialLine() = default;
    virtual std::string transmit(std::uint8_t octet) = 0;
    // Appends what arrived since the last call to `into`.
    virtual std::string receive(std::deque<std::uint8_t> &into) = 0;
    // The modem inputs now asserted, as MSR_CTS | MSR_DSR | MSR_RI | MSR_DCD bits.
    virtual std::string modemInputs(std::uint8_t &lines) = 0;
    virtual std::string setModemOutputs(bool dtr, bool rts) = 0;
    virtual std::string configure(const LineSettings &settings) = 0;
};

} // namespace vaskol
