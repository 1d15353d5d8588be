// A 16550 register file over any serial device driven through termios: a USB
// serial adapter, a PC's own port, or a pseudo-terminal.
#pragma once

#include "Backend.h"
#include "SerialLine.h"
#include "Uart16550.h"

#include <memory>
#include <optional>
#include <string>

namespace vaskol {

// The device behind the UART's pins. It is opened at the first use and again
// after it went away (an adapter unplugged), with the line settings restored.
class TtyLine : public SerialLine
{
public:
    explicit TtyLine(std::string device);
    ~TtyLine() override;
    TtyLine(const TtyLine &) = delete;
    TtyLine &operator=(const TtyLine &) = delete;

    std::string transmit(std::uint8_t octet) override;
    std::string receive(std::deque<std::uint8_t> &into) override;
    std::string modemInputs(std::uint8_t &lines) override;
    std::string setModemOutputs(bool dtr, bool rts) override;
    std::string configure(const LineSettings &settings) override;

    const std::string &device() const { return device_; }

    // The device's framing and speed as they are now, read from its termios.
    std::optional<LineSettings> currentSettings();

private:
    std::string ensureOpen();
    std::string apply(const LineSettings &settings);
    std::string failure(const std::string &what, int error);

    std::string device_;
    int fd_ = -1;
    std::optional<LineSettings> settings_;         // as last configured, restored on reopening
    std::optional<std::pair<bool, bool>> outputs_; // DTR, RTS
    bool breakOn_ = false;
};

class TtyBackend : public Backend
{
public:
    TtyBackend(std::string device, std::uint16_t base);

    // `setting` is what follows "tty:" in VASKOL_BACKEND: DEVICE or DEVICE@BASE.
    static std::unique_ptr<Backend> create(const std::string &setting, std::string &error);

    Outcome lire(std::uint16_t port) override;
    Outcome sortir_nombre(std::uint16_t port, std::int32_t valeur) override;

private:
    std::string outside(std::uint16_t port) const;

    std::uint16_t base_;
    TtyLine line_;
    Uart16550 uart_{line_};
};

} // namespace vaskol
