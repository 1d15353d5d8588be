// The one interface every way of reaching a port implements.
#pragma once

#include <cstdint>
#include <string>

namespace vaskol {

// The outcome of one port access: the byte read (reads only), or the failure's message.
struct Outcome
{
    std::uint8_t octet = 0;
    std::string erreur; // empty on success

    bool ok() const { return erreur.empty(); }
    static Outcome failure(std::string message) { return {0, std::move(message)}; }
};

class Backend
{
public:
    virtual ~Backend() = default;
    virtual Outcome lire(std::uint16_t port) = 0;
    virtual Outcome sortir_nombre(std::uint16_t port, std::int32_t valeur) = 0;
};

} // namespace vaskol
