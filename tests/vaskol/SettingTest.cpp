// VASKOL_BACKEND's text, parsed without touching anything.
#include "Setting.h"

#include <gtest/gtest.h>

using vaskol::Setting;
using Kind = Setting::Kind;
using TraceTo = Setting::TraceTo;

namespace {

TEST(Setting, AcceptedTexts)
{
    // Each text with the Setting it must parse to: an empty text and "direct" give a
    // default-constructed Setting, and a tty without "@" gets base 0x3F8.
    const std::pair<const char *, Setting> cases[] = {
        {"", {}},
        {"direct", {}},
        {"tty:/dev/ttyUSB0", {Kind::Tty, "/dev/ttyUSB0", TraceTo::Nowhere, 0x3F8}},
        {"tty:/dev/ttyUSB0@0x2F8", {Kind::Tty, "/dev/ttyUSB0", TraceTo::Nowhere, 0x2F8}},
        {"tty:/dev/ttyUSB0@0X2f8", {Kind::Tty, "/dev/ttyUSB0", TraceTo::Nowhere, 0x2F8}},
        {"tty:/dev/ttyUSB0@760", {Kind::Tty, "/dev/ttyUSB0", TraceTo::Nowhere, 760}},
        {"tty:/dev/ttyUSB0@0", {Kind::Tty, "/dev/ttyUSB0", TraceTo::Nowhere, 0}},
        {"tty:/dev/ttyUSB0@0xFFF8", {Kind::Tty, "/dev/ttyUSB0", TraceTo::Nowhere, 0xFFF8}},
        {"tty:/dev/ttyUSB0@0x0008", {Kind::Tty, "/dev/ttyUSB0", TraceTo::Nowhere, 8}},
        {"tty:/tmp/a@b@0x2E8", {Kind::Tty, "/tmp/a@b", TraceTo::Nowhere, 0x2E8}}, // the last @
        {"sim", {Kind::Sim, "", TraceTo::StandardError}},
        {"sim:", {Kind::Sim, "", TraceTo::Nowhere}},
        {"sim:/tmp/trace", {Kind::Sim, "/tmp/trace", TraceTo::File}},
        {"sim:/tmp/a@0x2F8", {Kind::Sim, "/tmp/a@0x2F8", TraceTo::File}}, // a file name, no base
    };
    for (const auto &[text, expected] : cases) {
        const auto parsed = vaskol::parseSetting(text);
        ASSERT_TRUE(parsed) << text << ": " << parsed.error().message();
        EXPECT_EQ(*parsed, expected) << text;
    }
}

// Bases must be plain decimal or 0x hexadecimal, with no sign, space, suffix or leading zero, a
// multiple of 8 and within 16 bits: 0x3F9 and 0xFFFC fail the alignment, 0x10000 the range. Kind
// names must match exactly, case and spaces included.
TEST(Setting, RefusedTextsAreQuotedInTheMessage)
{
    // The text, and the part of it the message must quote.
    const std::pair<const char *, const char *> cases[] = {
        {"tty:X@010", "« 010 »"}, // octal elsewhere: 8
        {"tty:X@00", "« 00 »"},
        {"tty:X@ 8", "«  8 »"},
        {"tty:X@8 ", "« 8  »"},
        {"tty:X@+0x3F8", "« +0x3F8 »"},
        {"tty:X@-18446744073709550600", "« -18446744073709550600 »"}, // wraps to 0x3F8
        {"tty:X@18446744073709552632", "« 18446744073709552632 »"},   // 2^64 + 0x3F8
        {"tty:X@0x3F9", "« 0x3F9 »"},
        {"tty:X@0xFFFC", "« 0xFFFC »"},
        {"tty:X@0x10000", "« 0x10000 »"},
        {"tty:X@0x", "« 0x »"},
        {"tty:X@", "«  »"},
        {"tty:X@1016h", "« 1016h »"},
        {"tty:X@0x3F8garbage", "« 0x3F8garbage »"},
        {"tty:", "tty:"},
        {"tty:@0x2F8", "tty:@0x2F8"},
        {"simulator", "simulator"},
        {"sim=x", "sim=x"},
        {"direct:", "direct:"},
        {"TTY:/dev/ttyUSB0", "TTY:/dev/ttyUSB0"},
        {" sim", " sim"},
    };
    // Every refusal must quote the offending text and name VASKOL_BACKEND=, so the user sees which
    // variable to change.
    for (const auto &[text, quoted] : cases) {
        const auto parsed = vaskol::parseSetting(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_NE(parsed.error().message().find(quoted), std::string::npos)
            << text << ": " << parsed.error().message();
        EXPECT_NE(parsed.error().message().find("VASKOL_BACKEND="), std::string::npos) << text;
    }
}

} // namespace
