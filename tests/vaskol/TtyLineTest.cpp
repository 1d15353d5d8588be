// The tty line against what a hostile or careless setting can point it at.
#include "Backend.h"

#include "Pty.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/time.h>

using vaskol::Backend;

namespace {

std::unique_ptr<Backend> tty(const std::string &device)
{
    auto created = vaskol::createBackend("tty:" + device);
    if (!created)
        ADD_FAILURE() << created.error().message();
    return created ? std::move(*created) : nullptr;
}

// A signal every 500 ms, without SA_RESTART: every wait in a call is interrupted.
class SignalStorm
{
public:
    SignalStorm()
    {
        struct sigaction action
        {};
        action.sa_handler = [](int) {
        };
        ::sigaction(SIGALRM, &action, &previous_);
        const itimerval every{{0, 500'000}, {0, 500'000}};
        ::setitimer(ITIMER_REAL, &every, nullptr);
    }
    ~SignalStorm()
    {
        const itimerval off{};
        ::setitimer(ITIMER_REAL, &off, nullptr);
        ::sigaction(SIGALRM, &previous_, nullptr);
    }

private:
    struct sigaction previous_
    {};
};

// The far end never reads: the line fills, and a send must give up, within
// about a second in all however often a signal interrupts it.
TEST(TtyLine, ASendToAStuckLineEndsWithinASecondDespiteSignals)
{
    Pty pty;
    auto line = tty(pty.name);
    SignalStorm storm;
    using Clock = std::chrono::steady_clock;
    Clock::duration worst{};
    vaskol::Expected<void> sent;
    for (int i = 0; i < (1 << 20) && sent; ++i) {
        const auto start = Clock::now();
        sent = line->sortir_nombre(1016, 'x');
        worst = std::max(worst, Clock::now() - start);
    }
    // Two more stuck sends, each meeting the signals at a different moment.
    for (int i = 0; i < 2; ++i) {
        const auto start = Clock::now();
        EXPECT_FALSE(line->sortir_nombre(1016, 'x'));
        worst = std::max(worst, Clock::now() - start);
    }
    const double worstSeconds = std::chrono::duration<double>(worst).count();
    ::testing::Test::RecordProperty("worst_call_ms", static_cast<int>(worstSeconds * 1000));
    std::printf("worst call under the signal storm: %.3f s\n", worstSeconds);
    ASSERT_FALSE(sent);
    EXPECT_TRUE(mentions(sent.error().message(), "une seconde")) << sent.error().message();
    EXPECT_LT(worstSeconds, 1.5);
    EXPECT_GT(worstSeconds, 0.9); // it did wait for the line, up to its deadline
    pty.received();               // the far end reads at last
    EXPECT_TRUE(line->sortir_nombre(1016, 'y'));
}

// Only a terminal that another program holds the other end of will do.
TEST(TtyLine, WhatIsNotASerialDeviceIsRefused)
{
    const std::string file = ::testing::TempDir() + "not-a-tty-" + std::to_string(::getpid());
    std::ofstream(file) << "data";
    const std::pair<std::string, const char *> cases[] = {
        {"/dev/ptmx", "multiplexeur des pseudo-terminaux"},
        {"/dev/pts/ptmx", "multiplexeur des pseudo-terminaux"},
        {"/dev/null", "n'est pas un périphérique série"},
        {file, "n'est pas un périphérique série"},
        {::testing::TempDir(), "c'est un dossier"},
    };
    for (const auto &[device, why] : cases) {
        auto line = tty(device);
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto read = line->lire(0x3FE);
            ASSERT_FALSE(read) << device;
            EXPECT_TRUE(mentions(read.error().message(), device)) << read.error().message();
            EXPECT_TRUE(mentions(read.error().message(), why)) << read.error().message();
            EXPECT_FALSE(line->sortir_nombre(0x3F8, 'x')) << device;
        }
    }
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "data");
    std::filesystem::remove(file);
}

TEST(TtyLine, TheDeviceIsOursAloneWhileWeHoldIt)
{
    Pty pty;
    auto first = tty(pty.name);
    auto second = tty(pty.name);
    ASSERT_TRUE(first->sortir_nombre(1016, 'a'));
    const auto refused = second->sortir_nombre(1016, 'b');
    ASSERT_FALSE(refused);
    EXPECT_TRUE(mentions(refused.error().message(), "« " + pty.name + " » est déjà utilisé"))
        << refused.error().message();
    first.reset(); // let go
    EXPECT_TRUE(second->sortir_nombre(1016, 'c'));
    EXPECT_EQ(pty.received(), "ac");
}

TEST(TtyLine, TheDeviceIsGivenBackAsFound)
{
    Pty pty;
    const termios2 found = pty.settings();
    ASSERT_TRUE(found.c_lflag & ICANON); // a fresh terminal is cooked, not raw
    auto line = tty(pty.name);
    for (auto [port, value] : {std::pair{1019, 0x83}, {1016, 7}, {1017, 0}, {1019, 0x07}})
        ASSERT_TRUE(line->sortir_nombre(port, value));
    const termios2 used = pty.settings();
    EXPECT_FALSE(used.c_lflag & ICANON);
    EXPECT_TRUE(used.c_cflag & CSTOPB);
    EXPECT_EQ(used.c_ospeed, 16457u);

    line.reset();
    const termios2 after = pty.settings();
    EXPECT_EQ(after.c_iflag, found.c_iflag);
    EXPECT_EQ(after.c_oflag, found.c_oflag);
    EXPECT_EQ(after.c_cflag, found.c_cflag);
    EXPECT_EQ(after.c_lflag, found.c_lflag);
    EXPECT_EQ(after.c_ospeed, found.c_ospeed);
}

} // namespace
