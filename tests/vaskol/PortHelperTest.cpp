// The library's side of the port helper, against stand-ins that speak its
// protocol (standin/port_helper_standin.c) and never reach a port.
#include "PortHelper.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

using vaskol::Expected;
using vaskol::PortHelper;
using Clock = std::chrono::steady_clock;

// Builds the path of the helper program for one behaviour under STANDIN_DIR, so each test chooses
// how the helper it starts will answer.
std::string standin(const std::string &behaviour)
{
    return std::string(STANDIN_DIR) + "/port_helper_" + behaviour;
}

// The failure's message, or "" for a success.
template <typename T> std::string messageOf(const Expected<T> &result)
{
    // A success gives an empty string, so the value can be streamed after any assertion on a
    // result of either outcome.
    return result ? std::string() : result.error().message();
}

// Returns "" when the part is found, otherwise a message quoting both, so an EXPECT_EQ against ""
// prints the whole text when it fails.
std::string contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos ? "" : "« " + part + " » missing from: " + text;
}

// The state letter of /proc/PID/stat, or 0 once the process is gone.
char processState(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // Once the parent has reaped the process its /proc entry is gone and the read fails, which is
    // how "reaped" is told apart from a zombie.
    if (!std::getline(stat, line))
        return 0;
    // The command name in parentheses may itself contain ')', so the last one is searched; two
    // characters past it (") ") is the state, e.g. "42 (a) b) Z 1" gives 'Z'.
    return line[line.rfind(')') + 2];
}

// Kills a helper and waits until it has died (a zombie its parent has to reap).
void killAndWait(pid_t pid)
{
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    // Polls every millisecond for up to about two seconds; the state settles at 'Z' rather than
    // vanishing because this process started the helper and has not yet waited for it.
    for (int i = 0; i < 2000 && processState(pid) != 'Z'; ++i)
        ::usleep(1000);
    ASSERT_EQ(processState(pid), 'Z');
}

TEST(PortHelper, ForwardsReadsAndWrites)
{
    PortHelper helper(standin("serves"));
    EXPECT_EQ(helper.pid(), -1); // nothing started before the first call
    const auto read = helper.lire(0x3FE);
    ASSERT_TRUE(read) << messageOf(read);
    EXPECT_EQ(*read, 0xFE);
    EXPECT_TRUE(helper.sortir(0x3F8, 65));
    EXPECT_GT(helper.pid(), 0);
}

TEST(PortHelper, StartsAgainAfterBeingKilledBetweenCalls)
{
    PortHelper helper(standin("serves"));
    ASSERT_TRUE(helper.lire(0x3FE));
    const pid_t first = helper.pid();
    killAndWait(first);
    const auto read = helper.lire(0x3FD);
    ASSERT_TRUE(read) << messageOf(read);
    EXPECT_EQ(*read, 0xFD);
    // The helper found dead before the call is reaped and a new one started, so the call succeeds
    // under a different pid.
    EXPECT_NE(helper.pid(), first);
    EXPECT_EQ(processState(first), 0); // reaped
}

TEST(PortHelper, DeathDuringACallFailsThatCallOnly)
{
    PortHelper helper(standin("dies_on_write"));
    ASSERT_TRUE(helper.lire(0x3FE));
    const pid_t first = helper.pid();
    // This helper behaviour exits when asked to write, so the write fails though the read before
    // it succeeded; the following read starts a fresh helper.
    const auto write = helper.sortir(0x3F8, 65);
    EXPECT_EQ(contains(messageOf(write), "s'est arrêté pendant l'appel"), "");
    EXPECT_EQ(processState(first), 0); // reaped
    const auto read = helper.lire(0x3FE);
    EXPECT_TRUE(read) << messageOf(read);
}

struct Refusal
{
    const char *behaviour;
    const char *message;
};

class HelperFailure : public testing::TestWithParam<Refusal>
{};

TEST_P(HelperFailure, IsACallsFrenchMessage)
{
    PortHelper helper(standin(GetParam().behaviour));
    for (int attempt = 0; attempt < 2; ++attempt) { // and the next call tries again
        const auto read = helper.lire(0x3FE);
        EXPECT_FALSE(read);
        EXPECT_EQ(contains(messageOf(read), GetParam().message), "");
        EXPECT_EQ(helper.pid(), -1); // stopped and reaped
    }
}

// Each case is named after its behaviour so a failure shows which helper ran; "mute" and "silent"
// must both end at the one-second limit.
INSTANTIATE_TEST_SUITE_P(
    PortHelper, HelperFailure,
    testing::Values(Refusal{"missing", "est introuvable"},
                    Refusal{"other_version", "ne correspond pas à cette version"},
                    Refusal{"mute", "n'a pas répondu en une seconde"},
                    Refusal{"silent", "n'a pas répondu en une seconde"},
                    Refusal{"dev_port_root_only", "/dev/port n'est ouvert qu'à root"}),
    [](const testing::TestParamInfo<Refusal> &info) { return std::string(info.param.behaviour); });

TEST(PortHelper, NotExecutableNamesTheGroup)
{
    char folder[] = "/tmp/vaskol-helper-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string copy = std::string(folder) + "/vaskol-io";
    // Copies the working helper byte for byte, so only its mode differs.
    std::ofstream(copy) << std::ifstream(standin("serves")).rdbuf();
    ::chmod(copy.c_str(), 0640); // executable by nobody, root included
    // A temporary PortHelper suffices, since starting the program happens on the first call and
    // that is where this fails.
    const auto read = PortHelper(copy).lire(0x3FE);
    EXPECT_EQ(contains(messageOf(read), "Vous n'avez pas le droit d'exécuter"), "");
    EXPECT_EQ(contains(messageOf(read), "membres du groupe root"), "");
    ::unlink(copy.c_str());
    ::rmdir(folder);
}

// A signal every 50 ms, without SA_RESTART: the call still ends at its deadline.
TEST(PortHelper, DeadlineHoldsUnderASignalStorm)
{
    // Zero-initialised, so sa_flags has no SA_RESTART and sa_mask is empty; a blocking wait
    // interrupted by the alarm returns with EINTR instead of resuming.
    struct sigaction onAlarm
    {};
    onAlarm.sa_handler = [](int) {
    };
    ASSERT_EQ(::sigaction(SIGALRM, &onAlarm, nullptr), 0);
    // First expiry and interval are both 50 000 µs, so about twenty signals land inside a
    // one-second wait.
    const itimerval every50ms{{0, 50000}, {0, 50000}};
    ::setitimer(ITIMER_REAL, &every50ms, nullptr);
    PortHelper helper(standin("silent"));
    const auto start = Clock::now();
    const auto read = helper.lire(0x3FE);
    const auto took = Clock::now() - start;
    const itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    EXPECT_EQ(contains(messageOf(read), "n'a pas répondu en une seconde"), "");
    // Allows 1.5 s beyond the one-second deadline; a wait that took its full timeout afresh after
    // each signal would keep running while the signals continue.
    EXPECT_LT(took, std::chrono::milliseconds(2500));
}

} // namespace
