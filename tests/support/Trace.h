// The simulated UART's call trace, read back by tests.
#pragma once

#include <fstream>
#include <string>
#include <vector>

// The lines of the trace file; a missing file reads as no line.
inline std::vector<std::string> traceLines(const std::string &path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Empties the trace; the library appends, so later lines start afresh.
inline void clearTrace(const std::string &path)
{
    std::ofstream(path, std::ios::trunc);
}
