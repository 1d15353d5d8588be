/*
 * Tests the simulated UART through SimBackend::create, which takes the setting text that follows
 * "sim" and reports a refusal by filling an error string rather than throwing. The fixture makes a
 * trace file named after the process id, removes it before and after each test, and the tests
 * compare its lines through traceLines. Results here carry the byte in octet and success in ok(),
 * unlike the Expected results of the backend factory.
 */
#include "SimBackend.h"

#include "support/Trace.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

using vaskol::SimBackend;

namespace {

class SimBackendTest : public ::testing::Test
{
protected:
    std::string path = ::testing::TempDir() + "sim_backend_" + std::to_string(::getpid());
    std::unique_ptr<vaskol::Backend> sim;

    void SetUp() override
    {
        std::remove(path.c_str());
        std::string error;
        // create takes the setting text after "sim", here ":" followed by the path.
        sim = SimBackend::create(":" + path, error);
        ASSERT_TRUE(sim) << error;
    }
    void TearDown() override { std::remove(path.c_str()); }
};

TEST_F(SimBackendTest, TracesEveryCallOneLineEach)
{
    EXPECT_EQ(sim->lire(1022).octet, 0xB0);
    EXPECT_TRUE(sim->sortir_nombre(1016, 65).ok());
    EXPECT_TRUE(sim->sortir_nombre(1016, -2147483647 - 1).ok());
    EXPECT_EQ(traceLines(path), (std::vector<std::string>{"lire 1022 176", "sortir_nombre 1016 65",
                                                          "sortir_nombre 1016 -2147483648"}));
}

TEST_F(SimBackendTest, TheUartTakesTheLowByteOfTheValue)
{
    ASSERT_TRUE(sim->sortir_nombre(1020, 0x10).ok()); // MCR: loopback
    for (auto [value, expected] : {std::pair{300, 44}, {-1, 255}, {65, 65}}) {
        ASSERT_TRUE(sim->sortir_nombre(1016, value).ok());
        EXPECT_EQ(sim->lire(1016).octet, expected) << value;
    }
}

TEST_F(SimBackendTest, PortsBesideTheUartFloatHigh)
{
    // Unlike the UART's eight ports, 0x2F8 reads 0xFF, and a write to it succeeds and is traced,
    // 760 being 0x2F8 in decimal.
    EXPECT_EQ(sim->lire(0x2F8).octet, 0xFF);
    EXPECT_TRUE(sim->sortir_nombre(0x2F8, 1).ok());
    EXPECT_EQ(traceLines(path).back(), "sortir_nombre 760 1");
}

TEST(SimBackendSetting, RejectsAMalformedSettingOrAnUnwritableTrace)
{
    std::string error;
    const auto quiet = SimBackend::create(":", error); // no trace at all
    ASSERT_TRUE(quiet) << error;
    EXPECT_EQ(quiet->lire(1022).octet, 0xB0);
    // "ulator" is what follows "sim" in "simulator"; the error shows the expected sim:FICHIER
    // form.
    EXPECT_FALSE(SimBackend::create("ulator", error));
    EXPECT_NE(error.find("sim:FICHIER"), std::string::npos) << error;
    // A trace that cannot be created is refused at creation, and the error names its path.
    EXPECT_FALSE(SimBackend::create(":/nonexistent-dir/trace", error));
    EXPECT_NE(error.find("/nonexistent-dir/trace"), std::string::npos) << error;
}

} // namespace
