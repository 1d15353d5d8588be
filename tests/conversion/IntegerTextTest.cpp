/*
 * Checks parseInteger in two ways: against a table of texts with their expected results, where
 * nullopt means refused, and by a round trip. The round trip covers fixed edge values plus a
 * million seeded pseudo-random ones, written in hexadecimal and in decimal with varying spaces,
 * signs and leading zeros.
 */
#include "conversion/IntegerText.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>

using conversion::parseInteger;

namespace {

struct Case
{
    std::string text;
    std::optional<std::int32_t> value; // nullopt: not a number
};

// Lets gtest name a failing case; bytes outside printable ASCII appear as \x escapes, so NUL and
// high bytes stay visible.
std::ostream &operator<<(std::ostream &out, const Case &c)
{
    out << '"';
    for (unsigned char ch : c.text)
        (ch >= 32 && ch < 127) ? out << ch : out << "\\x" << std::hex << int(ch) << std::dec;
    return out << '"';
}

// Shorthand for an expected refusal.
const std::optional<std::int32_t> none;

class Syntax : public ::testing::TestWithParam<Case>
{};

TEST_P(Syntax, Converts)
{
    const Case &c = GetParam();
    EXPECT_EQ(parseInteger(c.text), c.value);
}

// "\xA0" is closed before "65" because a hex escape would otherwise take in the following 6 and 5.
// The texts with NUL are built with an explicit length of 3 so that the characters after the NUL
// count.
INSTANTIATE_TEST_SUITE_P(
    Table, Syntax,
    ::testing::Values(
        // Forms and blanks.
        Case{"", none}, Case{"65", 65}, Case{"   65", 65}, Case{"65 ", none}, Case{"\t65", none},
        Case{"\n65", none},
        Case{"\xA0"
             "65",
             none},
        Case{"   ", none}, Case{"+7", 7}, Case{"-1", -1}, Case{"-0", 0}, Case{"+", none},
        Case{"-", none}, Case{"- 5", none}, Case{"+-5", none}, Case{"--5", none}, Case{" -5", -5},
        Case{"300", 300}, Case{"007", 7}, Case{"0", 0}, Case{"12.5", none}, Case{"6S", none},
        Case{"0x10", none}, Case{"1e3", none},
        Case{std::string("6\0"
                         "5",
                         3),
             none},
        Case{std::string("\0"
                         "65",
                         3),
             none},
        Case{"6\xC3\xA9", none}, Case{"\xB2", none}, // superscript two is not a digit
        // Hexadecimal.
        Case{"$41", 65}, Case{"$ff", 255}, Case{"$FF", 255}, Case{"$aBc", 0xABC}, Case{"  $10", 16},
        Case{"$", none}, Case{"$ 1", none}, Case{"$g", none}, Case{"-$10", none},
        Case{"+$10", none}, Case{"$-1", none}, Case{"$$1", none}, Case{"$1 ", none}, Case{"$0", 0},
        // Decimal limits, on both sides.
        Case{"2147483647", INT32_MAX}, Case{"2147483648", none}, Case{"-2147483647", -INT32_MAX},
        Case{"-2147483648", none}, Case{"-2147483649", none}, Case{"2147483649", none},
        Case{"2147483650", none}, Case{"4294967295", none}, Case{"4294967296", none},
        Case{"4294967297", none}, Case{"99999999999", none}, Case{"21474836470", none},
        Case{"+2147483647", INT32_MAX}, Case{"0000000000002147483647", INT32_MAX},
        Case{"-0000000000002147483647", -INT32_MAX}, Case{"000000000000000", 0},
        Case{"214748364", 214748364}, Case{"2147483639", 2147483639},
        // Hexadecimal limits: up to eight significant digits, two's complement.
        Case{"$7FFFFFFF", INT32_MAX}, Case{"$80000000", INT32_MIN}, Case{"$FFFFFFFF", -1},
        Case{"$100000000", none}, Case{"$FFFFFFFF0", none}, Case{"$0FFFFFFFF", -1},
        Case{"$00000000000080000000", INT32_MIN}, Case{"$10000000", 0x10000000},
        Case{"$0FFFFFFF", 0x0FFFFFFF}));

// Builds spaces, then the prefix, then zeros, then the digits: ("41", 2, 1, "$") gives "  $041".
std::string withPadding(std::string digits, int spaces, int zeros, const char *prefix)
{
    return std::string(spaces, ' ') + prefix + std::string(zeros, '0') + digits;
}

// Every 32-bit value written out converts back to itself, in decimal (all but
// the smallest, which decimal cannot reach) and in hexadecimal, with leading
// spaces and zeros.
TEST(RoundTrip, DecimalAndHexadecimalOfManyValues)
{
    // A fixed seed gives the same values on every run.
    std::mt19937 random(20261215);
    std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
    // Edge values: the limits, a tenth of INT32_MAX and its negative, and the seven-digit and
    // eight-digit hexadecimal boundary.
    std::vector<std::int32_t> values = {0,         1,          -1,         9,          10,
                                        255,       256,        INT32_MAX,  -INT32_MAX, INT32_MIN,
                                        214748364, -214748364, 0x0FFFFFFF, 0x10000000};
    for (int i = 0; i < 1'000'000; ++i)
        values.push_back(any(random));

    int checked = 0;
    for (std::int32_t v : values) {
        // Spaces cycle 0 to 2 with each value and zeros 0 to 3 every three values; checked = 7
        // gives 1 space and 2 zeros.
        const int spaces = checked % 3, zeros = (checked / 3) % 4;
        char buffer[16];
        const auto hex = static_cast<std::uint32_t>(v);
        // to_chars writes lower-case hex digits, so upper case is covered only by the table.
        auto end = std::to_chars(buffer, buffer + sizeof buffer, hex, 16).ptr;
        ASSERT_EQ(parseInteger(withPadding({buffer, end}, spaces, zeros, "$")), v);

        if (v != INT32_MIN) {
            // Unsigned negation gives the magnitude without signed overflow: v = -1 gives hex
            // 0xFFFFFFFF and magnitude 1.
            const std::uint32_t magnitude = v < 0 ? 0u - hex : hex;
            end = std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr;
            // Negatives always take '-'; non-negatives alternate between '+' and no sign by
            // parity.
            const char *sign = v < 0 ? "-" : (checked % 2 ? "+" : "");
            ASSERT_EQ(parseInteger(std::string(spaces, ' ') + sign + std::string(zeros, '0') +
                                   std::string(buffer, end)),
                      v);
        } else {
            // INT32_MIN has no decimal form here, so the only check is that its text is refused.
            ASSERT_EQ(parseInteger("-2147483648"), std::nullopt);
        }
        ++checked;
    }
    // Each ASSERT_EQ ends the test at the first failure, so this confirms that the loop reached
    // every value.
    EXPECT_EQ(checked, static_cast<int>(values.size()));
}

} // namespace
