// The one interface every way of reaching a port implements.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vaskol {

// The outcome of one port access: the byte read (reads only), or the failure's
// message. Only a failure pays for its message: success is a byte and a null.
class Outcome
{
public:
    Outcome() = default;
    explicit Outcome(std::uint8_t octet) : octet(octet) {}
    // A failure when `erreur` is not empty.
    Outcome(std::uint8_t octet, std::string erreur) : octet(octet)
    {
        if (!erreur.empty())
            erreur_ = std::make_unique<std::string>(std::move(erreur));
    }
    static Outcome failure(std::string message) { return Outcome(0, std::move(message)); }

    bool ok() const { return !erreur_; }
    const std::string &erreur() const
    {
        static const std::string none;
        return erreur_ ? *erreur_ : none;
    }

    std::uint8_t octet = 0;

private:
    std::unique_ptr<std::string> erreur_;
};

class Backend
{
public:
    virtual ~Backend() = default;
    virtual Outcome lire(std::uint16_t port) = 0;
    virtual Outcome sortir_nombre(std::uint16_t port, std::int32_t valeur) = 0;
};

} // namespace vaskol
