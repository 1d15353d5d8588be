/*
 * Parses the text of VASKOL_BACKEND into a Setting without opening any file or device.
 * parseSetting chooses the form by its prefix and passes the rest to parseTty or parseSim.
 * parseTty splits off an optional @BASE at the last '@' and checks it with parseBase. Each
 * rejected text gives an Error that quotes the whole variable and lists what is accepted.
 */
#include "Setting.h"

#include <charconv>

namespace vaskol {

namespace {

constexpr std::string_view kTty = "tty:";
constexpr std::string_view kSim = "sim";

// A base address: digits only, so no sign, space or suffix gets through.
// A leading zero would read as octal elsewhere, so only "0" itself may start with one.
std::optional<std::uint16_t> parseBase(std::string_view text)
{
    int radix = 10;
    // "0x2F8" is read as hexadecimal 2F8, which is 760. "0x" on its own has size 2, so it falls
    // through to the leading-zero test and is refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        radix = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '0') {
        return std::nullopt;
    }
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, radix);
    // from_chars must use up the whole text, so "760a" stops at 'a' and is refused. An empty
    // remainder is refused too.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    // With eight registers, 0xFFF8 passes because its last port is 0xFFFF. 0x10000 fails the range
    // test.
    if (value % uart::kRegisterCount != 0 || value + uart::kRegisterCount - 1 > 0xFFFF)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::string quoted(std::string_view text)
{
    return "« " + std::string(text) + " »";
}

Expected<Setting> parseTty(std::string_view text, std::string_view rest)
{
    Setting setting{Setting::Kind::Tty, std::string(rest)};
    // rfind takes the last '@', so "/dev/x@y@0x2F8" gives the path "/dev/x@y" and the base 0x2F8.
    // Without any '@', the whole rest is the path and the base keeps its default.
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
        const std::string_view number = rest.substr(at + 1);
        const auto base = parseBase(number);
        if (!base)
            return Error("VASKOL_BACKEND=" + std::string(text) + " : l'adresse de base " +
                         quoted(number) +
                         " n'est pas valable. Attendu un nombre décimal ou hexadécimal en 0x, "
                         "sans signe ni espace, multiple de 8, de 0 à 0xFFF8 (par exemple "
                         "@0x2F8).");
        setting.base = *base;
        setting.path = std::string(rest.substr(0, at));
    }
    if (setting.path.empty())
        return Error("VASKOL_BACKEND=" + std::string(text) +
                     " : il manque le périphérique, par exemple VASKOL_BACKEND=tty:/dev/ttyUSB0.");
    return setting;
}

Expected<Setting> parseSim(std::string_view text, std::string_view rest)
{
    // "sim" traces to standard error, "sim:" traces nowhere, and "sim:FILE" names the file.
    // Anything else after "sim", such as "simx", is refused here.
    if (rest.empty())
        return Setting{Setting::Kind::Sim, "", Setting::TraceTo::StandardError};
    if (rest[0] != ':')
        return Error("VASKOL_BACKEND=" + std::string(text) +
                     " : attendu « sim », « sim:FICHIER » (journal des appels) ou « sim: » "
                     "(sans journal).");
    if (rest.size() == 1)
        return Setting{Setting::Kind::Sim, "", Setting::TraceTo::Nowhere};
    return Setting{Setting::Kind::Sim, std::string(rest.substr(1)), Setting::TraceTo::File};
}

} // namespace

Expected<Setting> parseSetting(std::string_view text)
{
    // An unset variable arrives as "" and gives the default Setting, Direct at COM1's base.
    if (text.empty() || text == "direct")
        return Setting{};
    if (text.starts_with(kTty))
        return parseTty(text, text.substr(kTty.size()));
    if (text.starts_with(kSim))
        return parseSim(text, text.substr(kSim.size()));
    return Error("VASKOL_BACKEND=" + std::string(text) +
                 " n'est pas reconnu. Valeurs possibles : direct (les ports du PC, par défaut), "
                 "tty:PÉRIPHÉRIQUE[@BASE] (par exemple tty:/dev/ttyUSB0), sim ou sim:FICHIER "
                 "(un UART simulé, sans matériel).");
}

} // namespace vaskol
