// The register-file backend over its two lines: a pseudo-terminal (tty) and
// the quiet terminal with its trace (sim).
#include "Backend.h"

#include "Pty.h"
#include "support/Trace.h"

#include <filesystem>
#include <gtest/gtest.h>

using vaskol::Backend;

namespace {

// Wraps createBackend so a refused setting is recorded as a test failure with its message, yet
// returns nullptr instead of aborting, leaving each caller to assert on it.
std::unique_ptr<Backend> create(const std::string &setting)
{
    auto created = vaskol::createBackend(setting);
    if (!created)
        ADD_FAILURE() << setting << ": " << created.error().message();
    return created ? std::move(*created) : nullptr;
}

class OverPty : public ::testing::Test
{
protected:
    Pty pty;
    // Must stay declared after pty: members initialise in declaration order and this one reads
    // pty.name.
    std::unique_ptr<Backend> tty = create("tty:" + pty.name);

    void out(std::uint16_t port, int value)
    {
        const auto o = tty->sortir_nombre(port, value);
        EXPECT_TRUE(o) << o.error().message();
    }
    int in(std::uint16_t port)
    {
        const auto o = tty->lire(port);
        EXPECT_TRUE(o) << o.error().message();
        // A failed read yields -1, which no register value from 0 to 255 can equal, so a
        // comparison after it fails too.
        return o ? *o : -1;
    }
};

TEST_F(OverPty, DataRegisterBytesArriveAtTheFarEndAsLowBytes)
{
    for (int value : {65, 300, -1, 0, 10})
        out(1016, value);
    // Each value is cut to its low byte: 300 is 0x12C and gives 0x2C, -1 gives 0xFF; the explicit
    // length 5 keeps the 0 byte in the expected string.
    EXPECT_EQ(pty.received(), std::string("A\x2C\xFF\0\n", 5));
}

TEST_F(OverPty, RegisterFileStartsAsTheDeviceIsSetUp)
{
    // Port 1019 (0x3FB) is the line control register; its two low bits are the word length, 0x03
    // for the 8 bits a raw pseudo-terminal starts with.
    EXPECT_EQ(in(1019) & 0x03, 0x03);                    // raw: 8 bits
    out(1019, 0x80 | in(1019));                          // DLAB: read the divisor back
    // With DLAB set, 1016 and 1017 hold the divisor's low and high bytes; 38400 bit/s gives 115200
    // / 38400 = 3.
    EXPECT_EQ(in(1016) | in(1017) << 8, 115200 / 38400); // a new pseudo-terminal's speed
}

TEST_F(OverPty, LineControlAndDivisorSetTheDevice)
{
    out(1019, 0x80); // DLAB
    out(1016, 12);   // 115200 / 12 = 9600 bit/s
    out(1017, 0);
    out(1019, 0x03 | 0x04); // 8 bits, 2 stop bits
    const termios2 tio = pty.settings();
    EXPECT_EQ(tio.c_ospeed, 9600u);
    EXPECT_TRUE(tio.c_cflag & CSTOPB);
    // The last write left DLAB clear, and the register reads back as written: 0x03 | 0x04 = 0x07.
    EXPECT_EQ(in(1019), 0x07);
    out(1016, 'z'); // DLAB is off again: data
    EXPECT_EQ(pty.received(), "z");
}

// A 16550 sends at 115200 / divisor exactly; no standard speed is 115200 / 7.
TEST_F(OverPty, TheLineTakesTheUartsExactSpeed)
{
    // Expected speeds are 115200 / divisor rounded to the nearest: 13 gives 8861.54, so 8862 where
    // truncation would give 8861; 1047 gives 110.03, so 110.
    for (auto [divisor, speed] : {std::pair{7u, 16457u}, {1047u, 110u}, {13u, 8862u}}) {
        // 0x83 sets DLAB and keeps 8 bits so the next two writes reach the divisor; the 0x03 after
        // them clears DLAB, which is when the speed is applied to the device.
        out(1019, 0x83);
        // 1047 splits into 23 low and 4 high, since 4 × 256 + 23 = 1047.
        out(1016, divisor & 0xFF);
        out(1017, divisor >> 8);
        out(1019, 0x03);
        const termios2 tio = pty.settings();
        EXPECT_EQ(tio.c_ospeed, speed) << divisor;
        EXPECT_EQ(tio.c_ispeed, speed) << divisor;
        // BOTHER in the CBAUD bits means the speed comes from c_ospeed and c_ispeed rather than
        // from one of the fixed Bnnn codes.
        EXPECT_EQ(tio.c_cflag & CBAUD, static_cast<tcflag_t>(BOTHER)) << divisor;
    }
}

TEST_F(OverPty, AFramingTheDeviceRefusesIsAFailure)
{
    // A pseudo-terminal is always 8 bits without parity, as some adapters are.
    const auto o = tty->sortir_nombre(1019, 0x02 | 0x08); // 7 bits, odd parity
    ASSERT_FALSE(o);
    // The refusal names the device whose settings were rejected.
    EXPECT_TRUE(mentions(o.error().message(), pty.name)) << o.error().message();
    EXPECT_TRUE(tty->sortir_nombre(1019, 0x03)); // back to 8 bits: accepted
}

TEST_F(OverPty, ReceivedBytesAreReadThroughTheDataRegister)
{
    // Port 1018 is the FIFO control register; bit 0 turns the FIFO on.
    out(1018, 0x01); // FIFO on
    ASSERT_EQ(::write(pty.master, "hi", 2), 2);
    ::usleep(50'000);
    // Port 1021 is the line status register, bit 0 set while a received byte waits; the 50 ms
    // sleep above gives the bytes time to cross from master to slave.
    EXPECT_EQ(in(1021) & 0x01, 0x01); // data ready
    EXPECT_EQ(in(1016), 'h');
    EXPECT_EQ(in(1016), 'i');
    // Both bytes consumed, so data ready is clear again.
    EXPECT_EQ(in(1021) & 0x01, 0x00);
}

TEST_F(OverPty, ModemStatusWithoutModemLinesAndInLoopback)
{
    EXPECT_EQ(in(1022), 0x00); // a pseudo-terminal has no modem lines
    out(1020, 0x1F);           // loopback, DTR, RTS, OUT1, OUT2
    // In loopback the high nibble of the modem status mirrors DTR, RTS, OUT1 and OUT2 from the
    // 0x1F written to port 1020, so all four read 1.
    EXPECT_EQ(in(1022) & 0xF0, 0xF0);
    out(1016, 0x55);
    // The byte loops back to the receiver instead of leaving on the line.
    EXPECT_EQ(in(1016), 0x55);
    EXPECT_EQ(pty.received(), ""); // nothing reached the wire
}

// The rule of Backend.h, the same for both lines: only the UART's eight ports answer.
TEST(RegisterFile, PortsOutsideTheUartFailNamingItsPorts)
{
    Pty pty;
    // Named with the pid so test processes running at once do not share a trace; removed first so
    // no leftover lines remain.
    const std::string trace = ::testing::TempDir() + "outside_" + std::to_string(::getpid());
    std::remove(trace.c_str());
    // One port below and one past COM1's eight, the first port of COM2, and port 0.
    const std::vector<std::uint16_t> besideCom1 = {0x3F7, 0x400, 0x2F8, 0};
    const struct
    {
        std::string setting;
        const char *range;
        std::vector<std::uint16_t> ports;
    } backends[] = {
        {"tty:" + pty.name, "0x3F8 à 0x3FF", besideCom1},
        {"tty:" + pty.name + "@0x2F8", "0x2F8 à 0x2FF", {0x2F7, 0x300, 0x3F8, 0}},
        {"sim:" + trace, "0x3F8 à 0x3FF", besideCom1},
    };
    for (const auto &[setting, range, ports] : backends) {
        auto backend = create(setting);
        ASSERT_TRUE(backend);
        for (std::uint16_t port : ports) {
            const auto read = backend->lire(port);
            ASSERT_FALSE(read) << setting << " " << port;
            EXPECT_TRUE(mentions(read.error().message(), range)) << read.error().message();
            EXPECT_FALSE(backend->sortir_nombre(port, 'x')) << setting << " " << port;
        }
    }
    // No refused write reached the pseudo-terminal.
    EXPECT_EQ(pty.received(), "");
    EXPECT_EQ(traceLines(trace), std::vector<std::string>{}); // a failed call is not traced
    std::remove(trace.c_str());
}

// Making a backend reaches nothing: the device may appear after it, and the
// first call is the first to look for it.
TEST(RegisterFile, NothingIsOpenedBeforeTheFirstCall)
{
    const std::filesystem::path dir = ::testing::TempDir();
    const std::filesystem::path link = dir / ("late-tty-" + std::to_string(::getpid()));
    const std::filesystem::path trace = dir / ("late-trace-" + std::to_string(::getpid()));
    std::filesystem::remove(link);
    std::filesystem::remove(trace);
    auto tty = create("tty:" + link.string());
    auto sim = create("sim:" + trace.string());
    // Creating the sim backend must not create its trace file yet.
    EXPECT_FALSE(std::filesystem::exists(trace));

    const auto missing = tty->lire(0x3FE);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(mentions(missing.error().message(), link.string())) << missing.error().message();
    // With no link yet, the first call fails, naming the path and that it was not found.
    EXPECT_TRUE(mentions(missing.error().message(), "introuvable")) << missing.error().message();

    Pty pty;
    // The device appears only after the backend was made; the next call opens it.
    std::filesystem::create_symlink(pty.name, link);
    EXPECT_TRUE(tty->sortir_nombre(0x3F8, 'k'));
    EXPECT_EQ(pty.received(), "k");
    EXPECT_TRUE(sim->lire(0x3FE));
    // The first sim call creates the trace, which then holds that one call.
    EXPECT_EQ(traceLines(trace), std::vector<std::string>{"lire 1022 176"});
    std::filesystem::remove(link);
    std::filesystem::remove(trace);
}

TEST(RegisterFile, DeviceGoneIsAFailureAndItsReturnIsPickedUp)
{
    const std::filesystem::path link = std::filesystem::path(::testing::TempDir()) /
                                       ("quindral-tty-" + std::to_string(::getpid()));
    auto plugIn = [&](const Pty &pty) {
        std::filesystem::remove(link);
        std::filesystem::create_symlink(pty.name, link);
    };
    auto first = std::make_unique<Pty>();
    plugIn(*first);
    auto tty = create("tty:" + link.string());
    const auto configured = tty->sortir_nombre(1019, 0x03 | 0x04); // 8N2, kept across the unplug
    ASSERT_TRUE(configured) << configured.error().message();
    ASSERT_TRUE(tty->sortir_nombre(1016, 'a'));
    EXPECT_EQ(first->received(), "a");

    // Closing both ends of the first pair leaves the link pointing at a gone device, which the
    // backend meets on its next call.
    first->close(); // unplugged
    const auto gone = tty->sortir_nombre(1016, 'b');
    ASSERT_FALSE(gone);
    EXPECT_TRUE(mentions(gone.error().message(), link.string())) << gone.error().message();
    // Reads fail as well until a device is back.
    EXPECT_FALSE(tty->lire(1022));

    Pty second; // plugged in again
    plugIn(second);
    // This call opens the link again, now pointing at the second pair, and applies the stored 8N2
    // settings, checked through CSTOPB below.
    const auto back = tty->sortir_nombre(1016, 'c');
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(second.received(), "c");
    EXPECT_TRUE(second.settings().c_cflag & CSTOPB);
    std::filesystem::remove(link);
}

class Simulated : public ::testing::Test
{
protected:
    // Per-process name, removed in SetUp and TearDown so each test starts with no trace lines.
    std::string path = ::testing::TempDir() + "sim_" + std::to_string(::getpid());
    std::unique_ptr<Backend> sim;

    void SetUp() override
    {
        std::remove(path.c_str());
        sim = create("sim:" + path);
        ASSERT_TRUE(sim);
    }
    void TearDown() override { std::remove(path.c_str()); }
};

TEST_F(Simulated, TracesEveryCallOneLineEach)
{
    // 0xB0 is 176, the number the trace line shows.
    EXPECT_EQ(*sim->lire(1022), 0xB0);
    EXPECT_TRUE(sim->sortir_nombre(1016, 65));
    // INT_MIN is written as -2147483647 - 1 because 2147483648 does not fit in an int; the trace
    // records the whole value, not its low byte.
    EXPECT_TRUE(sim->sortir_nombre(1016, -2147483647 - 1));
    EXPECT_EQ(traceLines(path), (std::vector<std::string>{"lire 1022 176", "sortir_nombre 1016 65",
                                                          "sortir_nombre 1016 -2147483648"}));
}

TEST_F(Simulated, TheUartTakesTheLowByteOfTheValue)
{
    // Bit 0x10 of port 1020 is loopback, so a byte written to the data register comes back when it
    // is read.
    ASSERT_TRUE(sim->sortir_nombre(1020, 0x10)); // MCR: loopback
    // 300 gives 44 (0x12C keeps 0x2C), -1 gives 255.
    for (auto [value, expected] : {std::pair{300, 44}, {-1, 255}, {65, 65}}) {
        ASSERT_TRUE(sim->sortir_nombre(1016, value));
        EXPECT_EQ(*sim->lire(1016), expected) << value;
    }
}

TEST(SimulatedWithoutTrace, AnswersAndWritesNothing)
{
    // "sim:" with nothing after it traces nowhere; calls still answer as they do with a file.
    auto quiet = create("sim:");
    ASSERT_TRUE(quiet);
    EXPECT_EQ(*quiet->lire(1022), 0xB0);
    EXPECT_TRUE(quiet->sortir_nombre(1016, 65));
}

} // namespace
