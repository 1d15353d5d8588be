// The PC 16550 UART: register offsets from the base address and their bits.
#pragma once

#include <cstdint>

namespace vaskol::uart {

inline constexpr unsigned kRegisterCount = 8;     // ports base .. base + 7
inline constexpr std::uint16_t kCom1Base = 0x3F8; // first serial port
inline constexpr std::uint16_t kBaseMask = ~std::uint16_t{kRegisterCount - 1};

// Offsets. Registers 0 and 1 are the divisor latch while LCR.DLAB is set.
inline constexpr unsigned RX = 0;  // in:  receive buffer
inline constexpr unsigned TX = 0;  // out: transmit holding
inline constexpr unsigned DLL = 0; // divisor latch, low byte
inline constexpr unsigned IER = 1; // interrupt enable
inline constexpr unsigned DLM = 1; // divisor latch, high byte
inline constexpr unsigned IIR = 2; // in:  interrupt identification
inline constexpr unsigned FCR = 2; // out: FIFO control
inline constexpr unsigned LCR = 3; // line control
inline constexpr unsigned MCR = 4; // modem control
inline constexpr unsigned LSR = 5; // line status
inline constexpr unsigned MSR = 6; // modem status
inline constexpr unsigned SCR = 7; // scratch

inline constexpr std::uint8_t IER_RDI = 0x01;  // received data available
inline constexpr std::uint8_t IER_THRI = 0x02; // transmit holding register empty
inline constexpr std::uint8_t IER_RLSI = 0x04; // receiver line status
inline constexpr std::uint8_t IER_MSI = 0x08;  // modem status
inline constexpr std::uint8_t IER_MASK = 0x0F;

inline constexpr std::uint8_t IIR_NO_INT = 0x01;
inline constexpr std::uint8_t IIR_MSI = 0x00;
inline constexpr std::uint8_t IIR_THRI = 0x02;
inline constexpr std::uint8_t IIR_RDI = 0x04;
inline constexpr std::uint8_t IIR_RLSI = 0x06;
inline constexpr std::uint8_t IIR_RX_TIMEOUT = 0x0C;
inline constexpr std::uint8_t IIR_FIFO_ENABLED = 0xC0;

inline constexpr std::uint8_t FCR_ENABLE_FIFO = 0x01;
inline constexpr std::uint8_t FCR_CLEAR_RCVR = 0x02;
inline constexpr std::uint8_t FCR_CLEAR_XMIT = 0x04;
inline constexpr std::uint8_t FCR_DMA_SELECT = 0x08;
inline constexpr std::uint8_t FCR_TRIGGER_MASK = 0xC0;

inline constexpr std::uint8_t LCR_WLEN_MASK = 0x03; // 00 = 5 bits .. 11 = 8 bits
inline constexpr std::uint8_t LCR_WLEN5 = 0x00;
inline constexpr std::uint8_t LCR_WLEN6 = 0x01;
inline constexpr std::uint8_t LCR_WLEN7 = 0x02;
inline constexpr std::uint8_t LCR_WLEN8 = 0x03;
inline constexpr std::uint8_t LCR_STOP = 0x04;   // 2 stop bits (1.5 with 5-bit words)
inline constexpr std::uint8_t LCR_PARITY = 0x08; // parity enable
inline constexpr std::uint8_t LCR_EPAR = 0x10;   // even parity
inline constexpr std::uint8_t LCR_SPAR = 0x20;   // stick parity
inline constexpr std::uint8_t LCR_SBC = 0x40;    // break
inline constexpr std::uint8_t LCR_DLAB = 0x80;   // divisor latch access

inline constexpr std::uint8_t MCR_DTR = 0x01;
inline constexpr std::uint8_t MCR_RTS = 0x02;
inline constexpr std::uint8_t MCR_OUT1 = 0x04;
inline constexpr std::uint8_t MCR_OUT2 = 0x08;
inline constexpr std::uint8_t MCR_LOOP = 0x10;
inline constexpr std::uint8_t MCR_MASK = 0x1F;

inline constexpr std::uint8_t LSR_DR = 0x01;   // data ready
inline constexpr std::uint8_t LSR_OE = 0x02;   // overrun
inline constexpr std::uint8_t LSR_PE = 0x04;   // parity error
inline constexpr std::uint8_t LSR_FE = 0x08;   // framing error
inline constexpr std::uint8_t LSR_BI = 0x10;   // break
inline constexpr std::uint8_t LSR_THRE = 0x20; // transmit holding register empty
inline constexpr std::uint8_t LSR_TEMT = 0x40; // transmitter empty
inline constexpr std::uint8_t LSR_FIFOE = 0x80;
inline constexpr std::uint8_t LSR_ERROR_BITS = LSR_OE | LSR_PE | LSR_FE | LSR_BI | LSR_FIFOE;

inline constexpr std::uint8_t MSR_DCTS = 0x01; // delta CTS
inline constexpr std::uint8_t MSR_DDSR = 0x02; // delta DSR
inline constexpr std::uint8_t MSR_TERI = 0x04; // trailing edge of RI
inline constexpr std::uint8_t MSR_DDCD = 0x08; // delta DCD
inline constexpr std::uint8_t MSR_CTS = 0x10;
inline constexpr std::uint8_t MSR_DSR = 0x20;
inline constexpr std::uint8_t MSR_RI = 0x40;
inline constexpr std::uint8_t MSR_DCD = 0x80;
inline constexpr std::uint8_t MSR_ANY_DELTA = 0x0F;
inline constexpr std::uint8_t MSR_LINES = 0xF0;

inline constexpr unsigned kFifoSize = 16;
inline constexpr unsigned kClockDivisorBase = 115200; // speed = 115200 / divisor

} // namespace vaskol::uart
