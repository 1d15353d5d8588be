// The program's integer syntax: what a user may type as a number.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace conversion {

// Converts single-byte text to a 32-bit signed integer, or nothing when the
// text is not a number. Pure: no locale, no state.
//
//   [spaces] [+|-] decimal digits     -2147483647 .. 2147483647
//   [spaces] $ hexadecimal digits     any 32-bit pattern, read as two's complement
//
// Only the space (byte 32) may lead; nothing may trail. Leading zeros are free.
std::optional<std::int32_t> parseInteger(std::string_view text);

} // namespace conversion
