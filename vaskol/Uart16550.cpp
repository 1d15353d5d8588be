/*
 * Emulates a 16550 UART's register file on top of a SerialLine. Register reads and writes at
 * offsets 0 to 7 are decoded here, and LCR.DLAB turns offsets 0 and 1 into the divisor latch. Line
 * control and the divisor become LineSettings, which reach the line only when LCR is written with
 * DLAB clear; modem control writes drive DTR and RTS. Received bytes are fetched lazily: reading
 * RX, IIR or LSR first polls the line into a FIFO holding 16 bytes, or 1 with FIFOs off. In
 * loopback, data and modem outputs stay inside the object.
 */
#include "Uart16550.h"

#include "serial_reg.h"

using namespace vaskol::uart;

namespace vaskol {

Uart16550::Uart16550(SerialLine &line) : line_(line) {}

bool Uart16550::dlab() const
{
    return lcr_ & LCR_DLAB;
}
bool Uart16550::loopback() const
{
    return mcr_ & MCR_LOOP;
}
std::size_t Uart16550::rxCapacity() const
{
    return (fcr_ & FCR_ENABLE_FIFO) ? kFifoSize : 1;
}

LineSettings Uart16550::lineSettings() const
{
    LineSettings s;
    // The two low LCR bits count up from 5: 0b11 gives 5 + 3 = 8 bits per word.
    s.bitsPerWord = 5 + (lcr_ & LCR_WLEN_MASK);
    s.stopBits = (lcr_ & LCR_STOP) ? 2 : 1;
    if (lcr_ & LCR_PARITY) {
        if (lcr_ & LCR_SPAR)
            s.parity = (lcr_ & LCR_EPAR) ? LineSettings::Parity::Space : LineSettings::Parity::Mark;
        else
            s.parity = (lcr_ & LCR_EPAR) ? LineSettings::Parity::Even : LineSettings::Parity::Odd;
    }
    s.breakSignal = lcr_ & LCR_SBC;
    // Example: DLM 0x00 and DLL 0x0C give divisor 12, that is 115200 / 12 = 9600 baud.
    s.divisor = (unsigned{dlm_} << 8) | dll_;
    return s;
}

void Uart16550::load(const LineSettings &settings)
{
    using Parity = LineSettings::Parity;
    // All of LCR is rebuilt from the settings, so DLAB always ends up clear here.
    lcr_ = static_cast<std::uint8_t>((settings.bitsPerWord - 5) & LCR_WLEN_MASK);
    if (settings.stopBits == 2)
        lcr_ |= LCR_STOP;
    if (settings.parity != Parity::None)
        lcr_ |= LCR_PARITY;
    if (settings.parity == Parity::Even || settings.parity == Parity::Space)
        lcr_ |= LCR_EPAR;
    if (settings.parity == Parity::Mark || settings.parity == Parity::Space)
        lcr_ |= LCR_SPAR;
    if (settings.breakSignal)
        lcr_ |= LCR_SBC;
    // A divisor of 0x0180 splits into DLL 0x80 and DLM 0x01; only its low 16 bits are kept.
    dll_ = static_cast<std::uint8_t>(settings.divisor & 0xFF);
    dlm_ = static_cast<std::uint8_t>(settings.divisor >> 8);
}

Expected<std::uint8_t> Uart16550::read(unsigned offset)
{
    switch (offset) {
    case RX:
        // With DLAB set, this offset returns the divisor's low byte and does not poll the line.
        return dlab() ? Expected<std::uint8_t>(dll_) : readReceiveBuffer();
    case IER:
        return dlab() ? dlm_ : ier_;
    case IIR:
        return readInterruptId();
    case LCR:
        return lcr_;
    case MCR:
        return mcr_;
    case LSR:
        return readLineStatus();
    case MSR:
        return readModemStatus();
    case SCR:
        return scr_;
    }
    // Reached for any offset above 7.
    return Error("registre UART inexistant");
}

Expected<void> Uart16550::write(unsigned offset, std::uint8_t value)
{
    switch (offset) {
    case TX:
        if (dlab()) {
            dll_ = value;
            return {};
        }
        return transmit(value);
    case IER:
        if (dlab()) {
            dlm_ = value;
            return {};
        }
        // Enabling the THR-empty interrupt raises it at once: the holding register is empty.
        thrInterruptPending_ = (value & IER_THRI) && !(ier_ & IER_THRI);
        ier_ = value & IER_MASK;
        return {};
    case FCR:
        // The clear bit acts once and is not kept; only the enable, DMA and trigger bits are
        // stored.
        if (value & FCR_CLEAR_RCVR)
            rxFifo_.clear();
        fcr_ = value & (FCR_ENABLE_FIFO | FCR_DMA_SELECT | FCR_TRIGGER_MASK);
        return {};
    case LCR:
        lcr_ = value;
        // While DLAB is set the program is still setting the line up (the word
        // length bits are often 0 meanwhile): it takes effect once DLAB is cleared.
        if (dlab())
            return {};
        // A failure from the line is returned, but lcr_ keeps the new value.
        return line_.configure(lineSettings());
    case MCR:
        return writeModemControl(value & MCR_MASK);
    case LSR:
    case MSR:
        return {}; // factory test and read-only: writes are ignored
    case SCR:
        scr_ = value;
        return {};
    }
    return Error("registre UART inexistant");
}

Expected<void> Uart16550::poll()
{
    // In loopback the line is not read at all; only transmit() fills the FIFO.
    if (loopback())
        return {};
    auto arrived = line_.receive();
    if (!arrived)
        return arrived.error();
    for (std::uint8_t octet : *arrived) {
        // Example: with FIFOs off the capacity is 1, so one byte is held and a second one sets OE
        // and is dropped.
        if (rxFifo_.size() >= rxCapacity()) {
            lsrErrors_ |= LSR_OE; // the byte is lost, as on the chip
            continue;
        }
        rxFifo_.push_back(octet);
    }
    return {};
}

Expected<std::uint8_t> Uart16550::readReceiveBuffer()
{
    if (auto polled = poll(); !polled)
        return polled.error();
    // An empty FIFO reads as 0 and sets no error.
    if (rxFifo_.empty())
        return std::uint8_t{0};
    const std::uint8_t octet = rxFifo_.front();
    rxFifo_.pop_front();
    return octet;
}

Expected<std::uint8_t> Uart16550::readInterruptId()
{
    if (auto polled = poll(); !polled)
        return polled.error();
    std::uint8_t id = IIR_NO_INT;
    // Only the highest-priority cause is reported: line errors, then received data, then THR
    // empty, then modem status.
    if ((ier_ & IER_RLSI) && (lsrErrors_ & LSR_ERROR_BITS))
        id = IIR_RLSI;
    else if ((ier_ & IER_RDI) && !rxFifo_.empty())
        id = IIR_RDI;
    else if ((ier_ & IER_THRI) && thrInterruptPending_) {
        id = IIR_THRI;
        thrInterruptPending_ = false; // reading IIR acknowledges it
    } else if (ier_ & IER_MSI) {
        const auto lines = modemLines();
        if (!lines)
            return lines.error();
        // The modem status interrupt needs one earlier MSR read for a baseline, and it stays
        // pending until MSR is read again, because reading IIR leaves lastModemLines_ alone.
        if (modemLinesKnown_ && *lines != lastModemLines_)
            id = IIR_MSI;
    }
    if (fcr_ & FCR_ENABLE_FIFO)
        id |= IIR_FIFO_ENABLED;
    return id;
}

Expected<std::uint8_t> Uart16550::readLineStatus()
{
    if (auto polled = poll(); !polled)
        return polled.error();
    // Every write goes out at once, so the transmitter is always empty.
    std::uint8_t lsr = LSR_THRE | LSR_TEMT | lsrErrors_;
    if (!rxFifo_.empty())
        lsr |= LSR_DR;
    // Error bits are cleared by this read, so an overrun is reported once.
    lsrErrors_ = 0;
    return lsr;
}

Expected<std::uint8_t> Uart16550::modemLines()
{
    if (!loopback())
        return line_.modemInputs();
    // The modem outputs feed the inputs inside the chip.
    return static_cast<std::uint8_t>(
        ((mcr_ & MCR_RTS) ? MSR_CTS : 0) | ((mcr_ & MCR_DTR) ? MSR_DSR : 0) |
        ((mcr_ & MCR_OUT1) ? MSR_RI : 0) | ((mcr_ & MCR_OUT2) ? MSR_DCD : 0));
}

Expected<std::uint8_t> Uart16550::readModemStatus()
{
    const auto sensed = modemLines();
    if (!sensed)
        return sensed.error();
    const std::uint8_t lines = *sensed;
    std::uint8_t deltas = 0;
    if (modemLinesKnown_) {
        const std::uint8_t changed = lines ^ lastModemLines_;
        if (changed & MSR_CTS)
            deltas |= MSR_DCTS;
        if (changed & MSR_DSR)
            deltas |= MSR_DDSR;
        if (changed & MSR_DCD)
            deltas |= MSR_DDCD;
        // Only RI going from on to off counts, not its rising edge.
        if ((lastModemLines_ & MSR_RI) && !(lines & MSR_RI))
            deltas |= MSR_TERI;
    }
    lastModemLines_ = lines; // reading MSR clears the deltas
    modemLinesKnown_ = true;
    return static_cast<std::uint8_t>((lines & MSR_LINES) | deltas);
}

Expected<void> Uart16550::transmit(std::uint8_t octet)
{
    // Each write raises the THR interrupt again when it is enabled, since the byte leaves at once.
    if (ier_ & IER_THRI)
        thrInterruptPending_ = true;
    if (!loopback())
        return line_.transmit(octet);
    // Loopback: the transmitter feeds the receiver, nothing reaches the wire.
    if (rxFifo_.size() >= rxCapacity())
        lsrErrors_ |= LSR_OE;
    else
        rxFifo_.push_back(octet);
    return {};
}

Expected<void> Uart16550::writeModemControl(std::uint8_t value)
{
    // Entering loopback drops DTR and RTS on the line once. Each later write while in loopback
    // leaves the line alone. Leaving loopback drives them from MCR again.
    const bool wasLoopback = loopback();
    mcr_ = value;
    if (loopback()) {
        // The outputs are cut off from the pins: the far end sees them inactive.
        return wasLoopback ? Expected<void>{} : line_.setModemOutputs(false, false);
    }
    return line_.setModemOutputs(mcr_ & MCR_DTR, mcr_ & MCR_RTS);
}

} // namespace vaskol
