// A 16550 UART's register file, seen from the CPU through its eight ports.
#pragma once

#include "Error.h"
#include "SerialLine.h"

#include <cstdint>
#include <deque>

namespace vaskol {

class Uart16550
{
public:
    explicit Uart16550(SerialLine &line);

    // `offset` is the register's distance from the base port, 0 to 7.
    Expected<std::uint8_t> read(unsigned offset);
    Expected<void> write(unsigned offset, std::uint8_t value);

    LineSettings lineSettings() const;
    // Sets the line control register and divisor latch to `settings`, as a
    // device was found set up, without configuring the line again.
    void load(const LineSettings &settings);

private:
    bool dlab() const;
    bool loopback() const;
    std::size_t rxCapacity() const; // 16 bytes with the FIFOs on, else the one holding register
    Expected<void> poll();          // moves what the line received into the receive FIFO
    Expected<std::uint8_t> readReceiveBuffer();
    Expected<std::uint8_t> readInterruptId();
    Expected<std::uint8_t> readLineStatus();
    Expected<std::uint8_t> readModemStatus();
    Expected<void> transmit(std::uint8_t octet);
    Expected<void> writeModemControl(std::uint8_t value);
    Expected<std::uint8_t> modemLines();

    SerialLine &line_;
    std::deque<std::uint8_t> rxFifo_;
    std::uint8_t dll_ = 0, dlm_ = 0, ier_ = 0, fcr_ = 0, lcr_ = 0, mcr_ = 0, scr_ = 0;
    std::uint8_t lsrErrors_ = 0;
    std::uint8_t lastModemLines_ = 0;
    bool modemLinesKnown_ = false;
    bool thrInterruptPending_ = false;
};

} // namespace vaskol
