// Runs inside a QEMU guest (bench/helper_call.py): the cost of a port read and
// a port write through the port helper against the same calls in-process. It
// uses the UART's scratch register (0x3FF), which nothing else sees.
//
//   HelperCall in-process   as root: the library reaches the port itself
//   HelperCall helper       as an ordinary user in the dialout group, without
//                           any capability: every call goes through vaskol-io
#include <vaskol.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kCalls = 20000;
constexpr int kRounds = 7;
constexpr std::uint16_t kScratch = 0x3FF;

template <typename Call> double medianNsPerCall(Call call)
{
    std::vector<double> rounds;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; ++i)
            if (!call(i))
                return -1;
        const std::chrono::duration<double, std::nano> took =
            std::chrono::steady_clock::now() - start;
        rounds.push_back(took.count() / kCalls);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[kRounds / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    if (std::strcmp(argv[1], "helper") == 0) {
        const gid_t dialout = 20;
        if (::setgroups(1, &dialout) != 0 || ::setgid(1000) != 0 || ::setuid(1000) != 0)
            return 2;
    }
    if (lire(kScratch) < 0) { // and the helper started, when there is one
        std::printf("%s failed: %s\n", argv[1], vaskol_erreur());
        return 1;
    }
    const double read = medianNsPerCall([](int) { return lire(kScratch) >= 0; });
    const double write =
        medianNsPerCall([](int i) { return sortir_nombre(kScratch, i & 0xFF) == 0; });
    std::printf("%s lire %.0f sortir_nombre %.0f\n", argv[1], read, write);
    return 0;
}
