// The tty backend against pseudo-terminal pairs: the test holds the master
// side, as the far end of the cable; the backend opens the slave by its name.
#include "TtyBackend.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

using vaskol::TtyBackend;

namespace {

// The same far-end arrangement as the shared Pty header, but built with openpty and read through
// termios rather than termios2.
struct Pty
{
    int master = -1, slave = -1;
    std::string name;

    Pty()
    {
        char path[128];
        // openpty opens both ends and writes the slave's name into path.
        if (::openpty(&master, &slave, path, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        // The master is then made non-blocking, so received() never hangs in read.
        name = path;
        ::fcntl(master, F_SETFL, O_NONBLOCK);
    }
    ~Pty() { close(); }
    void close()
    {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
        // Both set to -1 so a second close, as from the destructor after an explicit close, closes
        // nothing.
        master = slave = -1;
    }
    // What reached the far end, waiting a little for it.
    std::string received()
    {
        std::string bytes;
        pollfd ready{master, POLLIN, 0};
        // Keeps reading while bytes arrive within 200 ms of each other; a quiet 200 ms ends the
        // collection.
        while (::poll(&ready, 1, 200) > 0) {
            char buffer[256];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            // A read of 0 or an error, such as EAGAIN from the non-blocking master, ends the loop.
            if (n <= 0)
                break;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        return bytes;
    }
    termios settings() const
    {
        termios tio{};
        ::tcgetattr(slave, &tio);
        return tio;
    }
};

bool mentions(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

class TtyBackendTest : public ::testing::Test
{
protected:
    Pty pty;
    // Constructed after pty, whose name it opens; declaration order guarantees that.
    TtyBackend tty{pty.name, 0x3F8};

    void out(std::uint16_t port, int value)
    {
        const auto o = tty.sortir_nombre(port, value);
        EXPECT_TRUE(o.ok()) << o.erreur();
    }
    int in(std::uint16_t port)
    {
        const auto o = tty.lire(port);
        EXPECT_TRUE(o.ok()) << o.erreur();
        // On failure octet is returned as it is; the EXPECT above has already reported the error.
        return o.octet;
    }
};

TEST_F(TtyBackendTest, DataRegisterBytesArriveAtTheFarEndAsLowBytes)
{
    for (int value : {65, 300, -1, 0, 10})
        out(1016, value);
    // Low-byte rule: 300 gives 0x2C, -1 gives 0xFF; the length 5 keeps the 0 byte in the string.
    EXPECT_EQ(pty.received(), std::string("A\x2C\xFF\0\n", 5));
}

TEST_F(TtyBackendTest, RegisterFileStartsAsTheDeviceIsSetUp)
{
    termios tio = pty.settings();
    // Maps the device's character size to the word-length bits: CS8 to 0x03, otherwise CSIZE
    // shifted down four bits, so CS7 (0x20 on Linux) gives 2.
    EXPECT_EQ(in(1019) & 0x03, (tio.c_cflag & CSIZE) == CS8 ? 0x03 : (tio.c_cflag & CSIZE) >> 4);
    out(1019, 0x80 | in(1019));                          // DLAB: read the divisor back
    // With DLAB set, 1016 and 1017 read back the divisor; 38400 bit/s gives 3.
    EXPECT_EQ(in(1016) | in(1017) << 8, 115200 / 38400); // a new pseudo-terminal's speed
}

TEST_F(TtyBackendTest, LineControlAndDivisorSetTheDevice)
{
    out(1019, 0x80); // DLAB
    out(1016, 12);   // 115200 / 12 = 9600 bit/s
    out(1017, 0);
    out(1019, 0x03 | 0x04); // 8 bits, 2 stop bits
    const termios tio = pty.settings();
    // cfgetospeed returns the B9600 code, not the number 9600.
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B9600));
    EXPECT_TRUE(tio.c_cflag & CSTOPB);
    // 0x07 is 8 bits (0x03) plus two stop bits (0x04), with DLAB clear.
    EXPECT_EQ(in(1019), 0x07);
    out(1016, 'z'); // DLAB is off again: data
    EXPECT_EQ(pty.received(), "z");
}

TEST_F(TtyBackendTest, AFramingTheDeviceRefusesIsAFailure)
{
    // A pseudo-terminal is always 8 bits without parity, as some adapters are.
    const auto o = tty.sortir_nombre(1019, 0x02 | 0x08); // 7 bits, odd parity
    EXPECT_FALSE(o.ok());
    // The refusal names the device.
    EXPECT_TRUE(mentions(o.erreur(), pty.name)) << o.erreur();
    EXPECT_TRUE(tty.sortir_nombre(1019, 0x03).ok()); // back to 8 bits: accepted
}

TEST_F(TtyBackendTest, ReceivedBytesAreReadThroughTheDataRegister)
{
    out(1018, 0x01); // FIFO on
    ASSERT_EQ(::write(pty.master, "hi", 2), 2);
    ::usleep(50'000);
    // Line status bit 0 is data ready; the sleep above lets the bytes reach the slave.
    EXPECT_EQ(in(1021) & 0x01, 0x01); // data ready
    EXPECT_EQ(in(1016), 'h');
    EXPECT_EQ(in(1016), 'i');
    EXPECT_EQ(in(1021) & 0x01, 0x00);
}

TEST_F(TtyBackendTest, ModemStatusWithoutModemLinesAndInLoopback)
{
    EXPECT_EQ(in(1022), 0x00); // a pseudo-terminal has no modem lines
    out(1020, 0x1F);           // loopback, DTR, RTS, OUT1, OUT2
    // In loopback the modem status high nibble mirrors the four output lines set by 0x1F.
    EXPECT_EQ(in(1022) & 0xF0, 0xF0);
    out(1016, 0x55);
    EXPECT_EQ(in(1016), 0x55);
    EXPECT_EQ(pty.received(), ""); // nothing reached the wire
}

TEST_F(TtyBackendTest, PortsOutsideTheUartAreRefused)
{
    const auto o = tty.lire(0x400);
    EXPECT_FALSE(o.ok());
    // The refusal quotes both the port asked for and the allowed range.
    EXPECT_TRUE(mentions(o.erreur(), "0x400")) << o.erreur();
    EXPECT_TRUE(mentions(o.erreur(), "0x3F8 à 0x3FF")) << o.erreur();

    TtyBackend com2(pty.name, 0x2F8);
    // A backend at 0x2F8 answers only 0x2F8 to 0x2FF; the refused 0x3F8 write sends nothing, so a
    // single 'B' arrives.
    EXPECT_TRUE(com2.sortir_nombre(0x2F8, 'B').ok());
    EXPECT_FALSE(com2.sortir_nombre(0x3F8, 'B').ok());
    EXPECT_EQ(pty.received(), "B");
}

TEST(TtyBackendFaults, DeviceGoneIsAFailureAndItsReturnIsPickedUp)
{
    const std::filesystem::path link = std::filesystem::path(::testing::TempDir()) /
                                       ("quindral-tty-" + std::to_string(::getpid()));
    auto plugIn = [&](const Pty &pty) {
        std::filesystem::remove(link);
        std::filesystem::create_symlink(pty.name, link);
    };
    auto first = std::make_unique<Pty>();
    plugIn(*first);
    TtyBackend tty(link.string(), 0x3F8);
    const auto configured = tty.sortir_nombre(1019, 0x03 | 0x04); // 8N2, kept across the unplug
    ASSERT_TRUE(configured.ok()) << configured.erreur();
    ASSERT_TRUE(tty.sortir_nombre(1016, 'a').ok());
    EXPECT_EQ(first->received(), "a");

    first->close(); // unplugged
    // With the device closed the write fails, naming the link.
    const auto gone = tty.sortir_nombre(1016, 'b');
    EXPECT_FALSE(gone.ok());
    EXPECT_TRUE(mentions(gone.erreur(), link.string())) << gone.erreur();
    EXPECT_FALSE(tty.lire(1022).ok());

    Pty second; // plugged in again
    plugIn(second);
    // The link now points at the second pair; the call reopens it and applies the stored 8N2
    // settings.
    const auto back = tty.sortir_nombre(1016, 'c');
    ASSERT_TRUE(back.ok()) << back.erreur();
    EXPECT_EQ(second.received(), "c");
    EXPECT_TRUE(second.settings().c_cflag & CSTOPB);
    std::filesystem::remove(link);
}

TEST(TtyBackendFaults, AWriteThatCannotCompleteFailsAfterASecond)
{
    Pty pty; // its far end never reads
    TtyBackend tty(pty.name, 0x3F8);
    // The loop runs only because a default Outcome reports ok(); it stops at the first failure.
    vaskol::Outcome o;
    // Up to 2^20 one-byte writes, more than a pseudo-terminal buffers, so one must block and run
    // into the limit.
    for (int i = 0; i < (1 << 20) && o.ok(); ++i)
        o = tty.sortir_nombre(1016, 'x');
    ASSERT_FALSE(o.ok());
    // The failure mentions the one-second limit.
    EXPECT_TRUE(mentions(o.erreur(), "une seconde")) << o.erreur();
    pty.received(); // the far end reads at last
    // Once drained, the same backend writes again, so the timeout did not leave it broken.
    EXPECT_TRUE(tty.sortir_nombre(1016, 'y').ok());
}

TEST(TtyBackendSetting, DeviceAndBase)
{
    std::string error;
    EXPECT_TRUE(TtyBackend::create("/dev/ttyUSB0", error)) << error;
    EXPECT_TRUE(TtyBackend::create("/dev/ttyUSB0@0x2F8", error)) << error;
    EXPECT_TRUE(TtyBackend::create("/dev/ttyUSB0@760", error)) << error;
    // An empty device, a base that is not a multiple of 8, text that is not a number, nothing
    // after "@", and a base beyond 16 bits.
    for (const char *bad : {"", "@0x2F8", "/dev/ttyUSB0@0x2F9", "/dev/ttyUSB0@junk",
                            "/dev/ttyUSB0@", "/dev/ttyUSB0@0x10000"}) {
        // Cleared so the check below sees only this call's message.
        error.clear();
        EXPECT_FALSE(TtyBackend::create(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

} // namespace
