// libFuzzer target: the conversion against an independent statement of the
// grammar. The oracle matches the whole text with a pattern and checks the
// range on the digit string itself, at any length, with no accumulating loop.
#include "conversion/IntegerText.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>

namespace {

std::string withoutLeadingZeros(const std::string &digits)
{
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? "0" : digits.substr(first);
}

// Compares two digit strings without leading zeros as numbers.
bool atMost(const std::string &digits, const std::string &limit)
{
    return digits.size() < limit.size() || (digits.size() == limit.size() && digits <= limit);
}

std::optional<std::int32_t> oracle(const std::string &text)
{
    static const std::regex decimal("^ *([+-]?)([0-9]+)$");
    static const std::regex hexadecimal("^ *\\$([0-9A-Fa-f]+)$");
    std::smatch m;
    if (std::regex_match(text, m, decimal)) {
        const std::string digits = withoutLeadingZeros(m[2]);
        if (!atMost(digits, "2147483647"))
            return std::nullopt;
        const long long magnitude = std::stoll(digits);
        return static_cast<std::int32_t>(m[1] == "-" ? -magnitude : magnitude);
    }
    if (std::regex_match(text, m, hexadecimal)) {
        const std::string digits = withoutLeadingZeros(m[1]);
        if (digits.size() > 8)
            return std::nullopt;
        return static_cast<std::int32_t>(
            static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16)));
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (conversion::parseInteger(text) != oracle(text))
        std::abort();
    return 0;
}
