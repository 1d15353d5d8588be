/*
 * Turns the parsed VASKOL_BACKEND setting into one of three backends: the machine's own ports, a
 * register file over a serial line, or a register file over a quiet simulated terminal with an
 * optional trace.
 */
#include "Backend.h"

#include "DirectBackend.h"
#include "QuietTerminal.h"
#include "RegisterFile.h"
#include "Setting.h"
#include "Trace.h"
#include "TtyLine.h"

namespace vaskol {

Expected<std::unique_ptr<Backend>> createBackend(std::string_view text)
{
    const auto setting = parseSetting(text);
    // A setting that parseSetting refuses is passed on as its own error, so the caller sees the
    // parser's message unchanged.
    if (!setting)
        return setting.error();
    std::unique_ptr<Backend> backend;
    switch (setting->kind) {
    case Setting::Kind::Direct:
        backend = std::make_unique<DirectBackend>();
        break;
    case Setting::Kind::Tty:
        backend =
            std::make_unique<RegisterFile>(setting->base, "l'UART de « " + setting->path + " »",
                                           std::make_unique<TtyLine>(setting->path));
        break;
    case Setting::Kind::Sim:
        // Stays empty unless a trace is asked for; in the File case the setting's path names the
        // trace file.
        std::optional<Trace> trace;
        if (setting->traceTo == Setting::TraceTo::StandardError)
            trace.emplace(Trace::toStandardError());
        else if (setting->traceTo == Setting::TraceTo::File)
            trace.emplace(Trace::toFile(setting->path));
        backend = std::make_unique<RegisterFile>(
            setting->base, "l'UART simulé", std::make_unique<QuietTerminal>(), std::move(trace));
        break;
    }
    return backend;
}

} // namespace vaskol
