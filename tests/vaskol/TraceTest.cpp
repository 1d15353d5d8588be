// The simulated UART's trace against files that cannot take it.
#include "Backend.h"

#include "Pty.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

std::unique_ptr<vaskol::Backend> sim(const std::string &file)
{
    auto created = vaskol::createBackend("sim:" + file);
    if (!created)
        ADD_FAILURE() << created.error().message();
    return created ? std::move(*created) : nullptr;
}

// A call that cannot trace fails with the reason, soon, and keeps failing.
void expectRefused(const std::string &file, const std::string &why)
{
    auto backend = sim(file);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto start = std::chrono::steady_clock::now();
        const auto read = backend->lire(1022);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << file;
        ASSERT_FALSE(read) << file;
        EXPECT_TRUE(mentions(read.error().message(), "« " + file + " »")) << read.error().message();
        EXPECT_TRUE(mentions(read.error().message(), why)) << read.error().message();
        EXPECT_FALSE(backend->sortir_nombre(1016, 65)) << file;
    }
}

TEST(Trace, AFifoIsRefusedWithoutWaitingForAReader)
{
    const std::string fifo = ::testing::TempDir() + "trace-fifo-" + std::to_string(::getpid());
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    expectRefused(fifo, "ni un fichier ordinaire ni un périphérique caractère");
    // With a reader it is still no file: nothing reaches it.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    expectRefused(fifo, "ni un fichier ordinaire ni un périphérique caractère");
    char byte;
    EXPECT_LE(::read(reader, &byte, 1), 0);
    ::close(reader);
    std::filesystem::remove(fifo);
}

TEST(Trace, ALineThatCannotBeWrittenFailsTheCall)
{
    expectRefused("/dev/full", "plus de place sur le périphérique");
    expectRefused(::testing::TempDir(), "ni un fichier ordinaire");
    expectRefused("/nonexistent-dir/trace", "fichier ou périphérique introuvable");
}

// A character device that takes the lines is a trace like a file.
TEST(Trace, ACharacterDeviceTakesTheLines)
{
    Pty pty;
    auto backend = sim(pty.name);
    ASSERT_TRUE(backend->sortir_nombre(1016, 65));
    EXPECT_TRUE(mentions(pty.received(), "sortir_nombre 1016 65"));
    auto null = sim("/dev/null");
    EXPECT_TRUE(null->lire(1022));
}

} // namespace
