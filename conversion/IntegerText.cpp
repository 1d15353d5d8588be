#include "IntegerText.h"

namespace conversion {

namespace {

constexpr std::uint32_t kDecimalLimitBeforeDigit = 0x0CCCCCCC; // 214748364
constexpr std::uint32_t kDecimalMaximum = 0x7FFFFFFF;          // 2147483647
constexpr std::uint32_t kHexLimitBeforeDigit = 0x0FFFFFFF;

std::optional<unsigned> hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return std::nullopt;
}

std::optional<std::int32_t> parseHex(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
        const auto digit = hexDigit(c);
        if (!digit || value > kHexLimitBeforeDigit)
            return std::nullopt;
        value = value * 16 + *digit;
    }
    return static_cast<std::int32_t>(value); // the bit pattern, as two's complement
}

std::optional<std::int32_t> parseDecimal(std::string_view digits, bool negative)
{
    if (digits.empty())
        return std::nullopt;
    std::uint32_t magnitude = 0;
    for (char c : digits) {
        if (c < '0' || c > '9' || magnitude > kDecimalLimitBeforeDigit)
            return std::nullopt;
        magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
    }
    // The check before each digit keeps the magnitude at or below 2147483649, which
    // still fits in 32 unsigned bits; the sign's range is enforced here.
    if (magnitude > kDecimalMaximum)
        return std::nullopt;
    const auto value = static_cast<std::int32_t>(magnitude);
    return negative ? -value : value;
}

} // namespace

std::optional<std::int32_t> parseInteger(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return std::nullopt; // empty, or spaces only
    text.remove_prefix(start);
    switch (text.front()) {
    case '$':
        return parseHex(text.substr(1));
    case '-':
        return parseDecimal(text.substr(1), true);
    case '+':
        return parseDecimal(text.substr(1), false);
    default:
        return parseDecimal(text, false);
    }
}

} // namespace conversion
