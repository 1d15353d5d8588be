// The library's C interface, as a program binds it. The backend is chosen once
// per process, so each suite runs in its own process with its own environment.
#include <vaskol.h>

#include "support/Trace.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos ? "" : "« " + part + " » missing from: " + text;
}

// VASKOL_BACKEND=sim:FILE
TEST(Simulated, CallsSucceedAndAreTraced)
{
    const std::string path = std::string(std::getenv("VASKOL_BACKEND")).substr(4);
    clearTrace(path);
    EXPECT_EQ(lire(1022), 176);
    EXPECT_STREQ(vaskol_erreur(), "");
    EXPECT_EQ(sortir_nombre(1016, 65), 0);
    EXPECT_EQ(traceLines(path),
              (std::vector<std::string>{"lire 1022 176", "sortir_nombre 1016 65"}));
}

// VASKOL_BACKEND unset
TEST(NoBackend, EveryCallFailsWithAMessageThatShowsTheWayOut)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(lire(1022), -1);
        EXPECT_EQ(contains(vaskol_erreur(), "VASKOL_BACKEND=sim"), "");
        EXPECT_EQ(sortir_nombre(1016, 65), -1);
        EXPECT_EQ(contains(vaskol_erreur(), "VASKOL_BACKEND=sim"), "");
    }
}

// VASKOL_BACKEND=sim:<a path that cannot be created>
TEST(BadTrace, CallsFailNamingTheFile)
{
    EXPECT_EQ(lire(1022), -1);
    EXPECT_EQ(contains(vaskol_erreur(), std::getenv("VASKOL_BACKEND") + 4), "");
}

} // namespace
