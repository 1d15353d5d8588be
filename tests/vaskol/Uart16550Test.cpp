/*
 * Tests drive a Uart16550 only through its read and write of register offsets, with a FakeLine as
 * the SerialLine behind it. The fake records transmitted octets and the DTR and RTS it was given,
 * and counts configure calls. Each test can preset the incoming bytes, the modem inputs, or a
 * failure text that every override then returns as an Error. The fixture's in and out helpers mark
 * any failed access as a test failure, and a failed read yields 0, so a test can go on and check
 * the fake's state afterwards.
 */
#include "Uart16550.h"
#include "serial_reg.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace vaskol;
using namespace vaskol::uart;

namespace {

// A wire that records what the UART drives and lets the test set what it senses.
class FakeLine : public SerialLine
{
public:
    std::vector<std::uint8_t> sent;
    std::vector<std::uint8_t> incoming;
    // CTS, DSR and DCD are high from the start, so a fresh UART's MSR shows these lines with no
    // delta bits set.
    std::uint8_t inputs = MSR_CTS | MSR_DSR | MSR_DCD;
    bool dtr = false, rts = false;
    LineSettings current;
    int configured = 0;
    // While it is set, transmit drops the octet, but configure and setModemOutputs still store
    // their arguments before failing.
    std::string failure; // every call fails with it while set

    Expected<LineSettings> settings() override { return result(current); }
    Expected<void> transmit(std::uint8_t octet) override
    {
        if (failure.empty())
            sent.push_back(octet);
        return result();
    }
    Expected<std::vector<std::uint8_t>> receive() override
    {
        // The exchange empties incoming, so each byte reaches the UART once; a test refills it to
        // simulate later arrivals.
        return result(std::exchange(incoming, {}));
    }
    Expected<std::uint8_t> modemInputs() override { return result(inputs); }
    Expected<void> setModemOutputs(bool d, bool r) override
    {
        dtr = d;
        rts = r;
        return result();
    }
    Expected<void> configure(const LineSettings &s) override
    {
        current = s;
        ++configured;
        return result();
    }

private:
    // Every override returns through these helpers, so one non-empty failure string turns all six
    // calls into Errors.
    template <typename T> Expected<T> result(T value)
    {
        return failure.empty() ? Expected<T>(std::move(value)) : Expected<T>(Error(failure));
    }
    Expected<void> result() { return failure.empty() ? Expected<void>() : Error(failure); }
};

class Uart16550Test : public ::testing::Test
{
protected:
    FakeLine line;
    Uart16550 uart{line};

    std::uint8_t in(unsigned offset)
    {
        const auto o = uart.read(offset);
        EXPECT_TRUE(o) << o.error().message();
        return o ? *o : 0;
    }
    void out(unsigned offset, std::uint8_t value)
    {
        const auto o = uart.write(offset, value);
        EXPECT_TRUE(o) << o.error().message();
    }
};

TEST_F(Uart16550Test, ResetState)
{
    EXPECT_EQ(in(IER), 0);
    EXPECT_EQ(in(IIR), IIR_NO_INT);
    EXPECT_EQ(in(LCR), 0);
    EXPECT_EQ(in(MCR), 0);
    EXPECT_EQ(in(LSR), LSR_THRE | LSR_TEMT); // 0x60
    EXPECT_EQ(in(MSR), 0xB0);                // the far end's CTS, DSR and DCD, no delta
}

TEST_F(Uart16550Test, DataRegisterWriteGoesOutOnTheLine)
{
    out(TX, 'A');
    out(TX, 0xFF);
    EXPECT_EQ(line.sent, (std::vector<std::uint8_t>{'A', 0xFF}));
    EXPECT_EQ(in(LSR) & (LSR_THRE | LSR_TEMT), LSR_THRE | LSR_TEMT);
}

TEST_F(Uart16550Test, DivisorLatchAndLineControlConfigureTheLine)
{
    out(LCR, LCR_DLAB);
    out(DLL, 12); // 115200 / 12 = 9600 bit/s
    out(DLM, 0);
    EXPECT_TRUE(line.sent.empty()) << "divisor writes are not data";
    EXPECT_EQ(line.configured, 0) << "nothing is applied while DLAB is set";
    EXPECT_EQ(in(DLL), 12);
    // Clearing DLAB is what applies the latched divisor with the framing: WLEN7 gives 7 bits,
    // PARITY with EPAR gives even parity, and STOP gives 2 stop bits, all in exactly one configure
    // call.
    out(LCR, LCR_WLEN7 | LCR_PARITY | LCR_EPAR | LCR_STOP); // 7E2, DLAB off
    EXPECT_EQ(line.current.divisor, 12u);
    EXPECT_EQ(line.current.bitsPerWord, 7u);
    EXPECT_EQ(line.current.stopBits, 2u);
    EXPECT_EQ(line.current.parity, LineSettings::Parity::Even);
    EXPECT_EQ(line.configured, 1);
    out(TX, 'x');
    EXPECT_EQ(line.sent, std::vector<std::uint8_t>{'x'});
    EXPECT_EQ(in(IER), 0) << "with DLAB off, offset 1 is IER again";
}

TEST_F(Uart16550Test, ReceivedBytesAreReadInOrderWithDataReady)
{
    out(FCR, FCR_ENABLE_FIFO);
    line.incoming = {'o', 'k'};
    EXPECT_EQ(in(LSR)&LSR_DR, LSR_DR);
    EXPECT_EQ(in(RX), 'o');
    EXPECT_EQ(in(RX), 'k');
    EXPECT_EQ(in(LSR)&LSR_DR, 0);
}

TEST_F(Uart16550Test, WithoutFifoASecondByteOverrunsAndLsrReadClearsTheError)
{
    // Byte 1 fills the one-byte holding register and byte 2 overruns it, so RX still yields 1. The
    // first LSR read reports OE and also clears it.
    line.incoming = {1, 2};
    EXPECT_EQ(in(LSR) & (LSR_DR | LSR_OE), LSR_DR | LSR_OE);
    EXPECT_EQ(in(LSR)&LSR_OE, 0);
    EXPECT_EQ(in(RX), 1);

    out(FCR, FCR_ENABLE_FIFO);
    // With the FIFO on, three bytes fit without an overrun.
    line.incoming = {3, 4, 5};
    EXPECT_EQ(in(LSR)&LSR_OE, 0);
    EXPECT_EQ(in(IIR)&IIR_FIFO_ENABLED, IIR_FIFO_ENABLED);
}

TEST_F(Uart16550Test, LoopbackFeedsTransmitterToReceiverAndOutputsToInputs)
{
    // In loopback, TX goes to RX instead of the line. Both modem outputs stay low on the line
    // until MCR is written without LOOP.
    out(MCR, MCR_LOOP | MCR_RTS | MCR_OUT2);
    EXPECT_FALSE(line.dtr || line.rts) << "outputs are cut off from the pins in loopback";
    out(TX, 0x5A);
    EXPECT_TRUE(line.sent.empty());
    EXPECT_EQ(in(RX), 0x5A);
    EXPECT_EQ(in(MSR)&MSR_LINES, MSR_CTS | MSR_DCD); // RTS -> CTS, OUT2 -> DCD
    out(MCR, MCR_DTR | MCR_RTS);
    EXPECT_TRUE(line.dtr && line.rts);
}

TEST_F(Uart16550Test, ModemStatusReportsChangesOnceThenClearsThem)
{
    EXPECT_EQ(in(MSR), 0xB0);
    line.inputs = MSR_DSR | MSR_DCD | MSR_RI; // CTS dropped, RI up
    // The first read after CTS drops carries DCTS and clears it. RI rising sets no delta; only its
    // fall sets TERI.
    EXPECT_EQ(in(MSR), MSR_DSR | MSR_DCD | MSR_RI | MSR_DCTS);
    EXPECT_EQ(in(MSR), MSR_DSR | MSR_DCD | MSR_RI);
    line.inputs = MSR_DSR | MSR_DCD; // RI falls
    EXPECT_EQ(in(MSR), MSR_DSR | MSR_DCD | MSR_TERI);
}

TEST_F(Uart16550Test, InterruptIdentification)
{
    out(IER, IER_THRI);
    EXPECT_EQ(in(IIR), IIR_THRI);
    EXPECT_EQ(in(IIR), IIR_NO_INT) << "reading IIR acknowledges THR empty";
    out(IER, IER_THRI | IER_RDI);
    line.incoming = {7};
    EXPECT_EQ(in(IIR), IIR_RDI);
    out(IER, IER_RLSI | IER_RDI);
    // Byte 7 was never read from RX, so 8 overruns it. With RLSI enabled, IIR reports the line
    // status before received data.
    line.incoming = {8}; // overruns the one-byte holding register
    EXPECT_EQ(in(IIR), IIR_RLSI);
}

TEST_F(Uart16550Test, ScratchRegisterHoldsAByte)
{
    out(SCR, 0xA5);
    EXPECT_EQ(in(SCR), 0xA5);
}

TEST_F(Uart16550Test, LineFailuresAreReturnedNotSwallowed)
{
    line.failure = "périphérique absent";
    EXPECT_EQ(uart.write(TX, 1).error().message(), "périphérique absent");
    EXPECT_EQ(uart.read(MSR).error().message(), "périphérique absent");
    EXPECT_EQ(uart.read(RX).error().message(), "périphérique absent");
}

} // namespace
