#include "IntegerText.h"

#include <array>

namespace conversion {

namespace {

constexpr std::uint32_t kDecimalMaximum = 0x7FFFFFFF; // 2147483647, for either sign

// Each byte's value as a hexadecimal digit, or 16 for a byte that is none.
constexpr std::array<std::uint8_t, 256> kHexValue = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(16);
    for (int c = 0; c < 10; ++c)
        table['0' + c] = static_cast<std::uint8_t>(c);
    for (int c = 0; c < 6; ++c)
        table['A' + c] = table['a' + c] = static_cast<std::uint8_t>(10 + c);
    return table;
}();

constexpr std::uint32_t kDecimalLimitBeforeDigit = 0x0CCCCCCC; // 214748364
constexpr std::uint32_t kHexLimitBeforeDigit = 0x0FFFFFFF;

std::optional<std::int32_t> parseHex(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
        const std::uint8_t digit = kHexValue[static_cast<unsigned char>(c)];
        if ((digit > 15) | (value > kHexLimitBeforeDigit))
            return std::nullopt;
        value = value << 4 | digit;
    }
    return static_cast<std::int32_t>(value); // the bit pattern, as two's complement
}

std::optional<std::int32_t> parseDecimal(std::string_view digits, bool negative)
{
    if (digits.empty())
        return std::nullopt;
    std::uint32_t magnitude = 0;
    for (char c : digits) {
        const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
        if ((digit > 9) | (magnitude > kDecimalLimitBeforeDigit)) // one branch, not two
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // The check before each digit keeps the magnitude at or below 2147483649,
    // which fits in 32 unsigned bits; the range, the same for either sign, is here.
    if (magnitude > kDecimalMaximum)
        return std::nullopt;
    const auto value = static_cast<std::int32_t>(magnitude);
    return negative ? -value : value;
}

} // namespace

std::optional<std::int32_t> parseInteger(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ')
        ++start;
    if (start == text.size())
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
