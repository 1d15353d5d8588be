// A serial line through a terminal device driven with termios: a USB serial
// adapter, a PC's own port, or a pseudo-terminal.
#pragma once

#include "SerialLine.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

struct termios2;

namespace vaskol {

// The device is opened at the first call, never before, for this process's
// exclusive use, and opened again after it went away (an adapter unplugged),
// with the program's line settings put back. Its settings as found are given
// back whenever the line lets it go: when the line is destroyed (at process
// exit) and before it is opened again.
class TtyLine : public SerialLine
{
public:
    explicit TtyLine(std::string device);
    ~TtyLine() override;
    TtyLine(const TtyLine &) = delete;
    TtyLine &operator=(const TtyLine &) = delete;

    Expected<LineSettings> settings() override;
    Expected<void> transmit(std::uint8_t octet) override;
    Expected<std::vector<std::uint8_t>> receive() override;
    Expected<std::uint8_t> modemInputs() override;
    Expected<void> setModemOutputs(bool dtr, bool rts) override;
    Expected<void> configure(const LineSettings &settings) override;

private:
    Expected<void> open();
    Expected<int> openChecked(); // a descriptor of a terminal that is ours alone
    void release();              // gives the device back as found, and closes it
    Expected<void> apply(const LineSettings &settings);
    Expected<void> applyModemOutputs(bool dtr, bool rts);
    // Names the device and the failure; an error that means the device is
    // gone lets it go, so that the next call opens it afresh.
    Error failure(const std::string &what, int code);

    std::string device_;
    int fd_ = -1;
    std::unique_ptr<termios2> found_;              // the device's settings when opened
    std::optional<LineSettings> settings_;         // as last configured, put back on reopening
    std::optional<std::pair<bool, bool>> outputs_; // DTR, RTS
    bool breakOn_ = false;
};

} // namespace vaskol
