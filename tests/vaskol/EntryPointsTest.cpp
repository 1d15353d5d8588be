// The library's C interface, as a program binds it. The backend is chosen once
// per process, so each suite runs in its own process with its own environment.
#include <vaskol.h>

#include "Pty.h"
#include "support/Trace.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#endif
#include <string>
#include <sys/wait.h>

namespace {

std::string contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos ? "" : "« " + part + " » missing from: " + text;
}

// VASKOL_BACKEND=sim:FILE
TEST(Simulated, CallsSucceedAndAreTraced)
{
    const std::string path = std::string(std::getenv("VASKOL_BACKEND")).substr(4);
    clearTrace(path);
    EXPECT_EQ(lire(1022), 176);
    EXPECT_STREQ(vaskol_erreur(), ""); // no call has failed
    EXPECT_EQ(sortir_nombre(1016, 65), 0);
    EXPECT_EQ(traceLines(path),
              (std::vector<std::string>{"lire 1022 176", "sortir_nombre 1016 65"}));
}

// VASKOL_BACKEND=bogus
TEST(UnknownBackend, EveryCallFailsNamingTheChoices)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(lire(1022), -1);
        EXPECT_EQ(contains(vaskol_erreur(), "VASKOL_BACKEND=bogus"), "");
        EXPECT_EQ(contains(vaskol_erreur(), "tty:"), "");
        EXPECT_EQ(sortir_nombre(1016, 65), -1);
        EXPECT_EQ(contains(vaskol_erreur(), "sim"), "");
    }
}

// Whether this process could reach the machine's own I/O ports.
bool hasRawIo()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("CapEff:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> 17) & 1; // CAP_SYS_RAWIO
    return true; // unknown: assume the worst
}

// VASKOL_BACKEND unset, started without CAP_SYS_RAWIO, which the port helper it
// starts cannot gain either (not in the bounding set). It checks that before
// any call, so that it can never reach this machine's own ports.
TEST(DirectWithoutPrivilege, EveryCallFailsSayingWhatToDo)
{
    ASSERT_FALSE(hasRawIo()) << "refusing to run with CAP_SYS_RAWIO: start it through setpriv";
    // Unprivileged, ioperm() cannot grant anything; it only tells whether the
    // kernel has it at all (some virtual machines' kernels do not, nor /dev/port).
    errno = 0;
#if defined(__x86_64__) || defined(__i386__)
    const bool kernelHasIoperm = ::ioperm(0x3F8, 8, 1) != 0 && errno != ENOSYS;
#else
    const bool kernelHasIoperm = false;
#endif
    const std::vector<std::string> expected =
        kernelHasIoperm
            // The port helper beside the library, never granted in a build tree.
            ? std::vector<std::string>{"CAP_SYS_RAWIO", "vaskol/vaskol-io",
                                       "sudo quindral-grant-port-access", "VASKOL_BACKEND=sim"}
            : std::vector<std::string>{"Aucun accès direct aux ports", "VASKOL_BACKEND=sim"};
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(lire(1022), -1);
        for (const std::string &part : expected)
            EXPECT_EQ(contains(vaskol_erreur(), part), "");
        EXPECT_EQ(sortir_nombre(1016, 65), -1);
        EXPECT_EQ(contains(vaskol_erreur(), expected.front()), "");
    }
}

// VASKOL_BACKEND=sim:<a path that cannot be created>
TEST(BadTrace, CallsFailNamingTheFile)
{
    EXPECT_EQ(lire(1022), -1);
    EXPECT_EQ(contains(vaskol_erreur(), std::getenv("VASKOL_BACKEND") + 4), "");
}

// No VASKOL_BACKEND: a child process chooses a tty backend over a
// pseudo-terminal, changes the line and exits; the terminal is as it was.
TEST(TtyAtExit, TheTerminalIsGivenBackAsFound)
{
    Pty pty;
    const termios2 found = pty.settings();
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("VASKOL_BACKEND", ("tty:" + pty.name).c_str(), 1);
        const bool changed = sortir_nombre(1019, 0x07) == 0 && sortir_nombre(1016, 'e') == 0 &&
                             !(pty.settings().c_lflag & ICANON);
        std::exit(changed ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(pty.received(), "e");
    const termios2 after = pty.settings();
    EXPECT_EQ(after.c_lflag, found.c_lflag);
    EXPECT_EQ(after.c_iflag, found.c_iflag);
    EXPECT_EQ(after.c_cflag, found.c_cflag);
}

} // namespace
