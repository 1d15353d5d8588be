// Walks every 32-bit value through the conversion and back, written in decimal
// (all but the smallest, which decimal cannot reach; that one must be refused)
// and in hexadecimal, and reports every mismatch. Run by hand: it takes minutes.
//
//   build/tests/conversion/conversion_exhaustive [threads]
#include "conversion/IntegerText.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// Shared by every worker; atomic so that counting needs no lock.
std::atomic<std::uint64_t> mismatches{0};
std::mutex reportLock;

void report(std::string_view text, std::int64_t expected)
{
    // Every mismatch is counted, so the final total is complete, but only the first 20 are
    // printed.
    if (++mismatches > 20)
        return;
    // Serialises printing so that lines from different threads do not mix.
    std::lock_guard lock(reportLock);
    std::printf("mismatch: \"%.*s\" should give %lld\n", static_cast<int>(text.size()), text.data(),
                static_cast<long long>(expected));
}

// Half-open range [first, last) in 64 bits, so that the last slice can end at 2^32.
void walk(std::uint64_t first, std::uint64_t last)
{
    // The '$' stays at index 0; each pass writes the digits after it. Sixteen bytes hold '$' plus
    // eight digits.
    char hexText[16] = {'$'};
    char decimalText[16];
    for (std::uint64_t bits = first; bits < last; ++bits) {
        // Bits 0xFFFFFFFF give the value -1 and 0x80000000 give INT32_MIN, as two's complement.
        const auto pattern = static_cast<std::uint32_t>(bits);
        const auto value = static_cast<std::int32_t>(pattern);

        char *end = std::to_chars(hexText + 1, hexText + sizeof hexText, pattern, 16).ptr;
        const std::string_view hex(hexText, static_cast<std::size_t>(end - hexText));
        if (conversion::parseInteger(hex) != value)
            report(hex, value);

        end = std::to_chars(decimalText, decimalText + sizeof decimalText, value).ptr;
        const std::string_view decimal(decimalText, static_cast<std::size_t>(end - decimalText));
        const auto parsed = conversion::parseInteger(decimal);
        // For INT32_MIN any result is a mismatch, since decimal must refuse it.
        if (value == INT32_MIN ? parsed.has_value() : parsed != value)
            report(decimal, value);
    }
}

} // namespace

int main(int argc, char **argv)
{
    const unsigned threads =
        argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : std::thread::hardware_concurrency();
    // 2^32 values, one for each 32-bit pattern.
    const std::uint64_t total = std::uint64_t{1} << 32;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back(walk, total * t / threads, total * (t + 1) / threads);
    for (auto &worker : workers)
        worker.join();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%llu values, each in decimal and hexadecimal, %u threads, %.0f s: %llu "
                "mismatches\n",
                static_cast<unsigned long long>(total), threads, took.count(),
                static_cast<unsigned long long>(mismatches.load()));
    // A nonzero exit status signals at least one mismatch.
    return mismatches == 0 ? 0 : 1;
}
