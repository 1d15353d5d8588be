// In-process benchmarks: the number syntax against std::from_chars, a call
// into libvaskol against an empty call into a shared library, and a send from
// the window (Enter in the field) against the conversion and library call alone.
#include "Unit1.h"
#include "conversion/IntegerText.h"
#include "forms/TApplication.h"

#include <QKeyEvent>
#include <benchmark/benchmark.h>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <random>
#include <string>
#include <vaskol.h>
#include <vector>

extern "C" int vide(std::uint16_t port, std::int32_t valeur);

namespace {

// The same 1024 values as text, in decimal and in hexadecimal ("$" and digits).
struct Texts
{
    std::vector<std::string> decimal, hex;
    Texts()
    {
        std::mt19937 random(1215);
        std::uniform_int_distribution<std::int32_t> any(-INT32_MAX, INT32_MAX);
        for (int i = 0; i < 1024; ++i) {
            const std::int32_t v = any(random);
            decimal.push_back(std::to_string(v));
            char digits[16];
            const auto end =
                std::to_chars(digits, digits + sizeof digits, static_cast<std::uint32_t>(v), 16)
                    .ptr;
            hex.push_back("$" + std::string(digits, end));
        }
    }
};
const Texts texts;

void BM_Conversion_Decimal(benchmark::State &state)
{
    for (auto _ : state)
        for (const std::string &text : texts.decimal)
            benchmark::DoNotOptimize(conversion::parseInteger(text));
    state.SetItemsProcessed(state.iterations() * texts.decimal.size());
}

void BM_FromChars_Decimal(benchmark::State &state)
{
    for (auto _ : state)
        for (const std::string &text : texts.decimal) {
            std::int32_t value = 0;
            benchmark::DoNotOptimize(
                std::from_chars(text.data(), text.data() + text.size(), value));
            benchmark::DoNotOptimize(value);
        }
    state.SetItemsProcessed(state.iterations() * texts.decimal.size());
}

void BM_Conversion_Hex(benchmark::State &state)
{
    for (auto _ : state)
        for (const std::string &text : texts.hex)
            benchmark::DoNotOptimize(conversion::parseInteger(text));
    state.SetItemsProcessed(state.iterations() * texts.hex.size());
}

// from_chars reads the digits after the "$", into 32 unsigned bits: a signed
// int32 cannot hold patterns from 80000000 up.
void BM_FromChars_Hex(benchmark::State &state)
{
    for (auto _ : state)
        for (const std::string &text : texts.hex) {
            std::uint32_t value = 0;
            benchmark::DoNotOptimize(
                std::from_chars(text.data() + 1, text.data() + text.size(), value, 16));
            benchmark::DoNotOptimize(value);
        }
    state.SetItemsProcessed(state.iterations() * texts.hex.size());
}

void BM_Library_SortirNombre(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(sortir_nombre(1016, 65));
}

void BM_Library_Lire(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(lire(1022));
}

void BM_Library_EmptyCall(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(vide(1016, 65));
}

// A plain Enter in the field, through the framework's key routing, the default
// button, the handlers and EnvoyerValeur, down to the return of sortir_nombre.
void BM_Send_EnterInField(benchmark::State &state)
{
    Form1->Edit1->setText(QStringLiteral("65"));
    for (auto _ : state) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(Form1->Edit1, &enter);
    }
}

// The floor under a send: the field's text converted, and the library call.
void BM_Send_Floor(benchmark::State &state)
{
    Form1->Edit1->setText(QStringLiteral("65"));
    for (auto _ : state) {
        const auto value = conversion::parseInteger(Form1->Edit1->Text());
        benchmark::DoNotOptimize(sortir_nombre(1016, *value));
    }
}

BENCHMARK(BM_Conversion_Decimal);
BENCHMARK(BM_FromChars_Decimal);
BENCHMARK(BM_Conversion_Hex);
BENCHMARK(BM_FromChars_Hex);
BENCHMARK(BM_Library_SortirNombre);
BENCHMARK(BM_Library_Lire);
BENCHMARK(BM_Library_EmptyCall);
BENCHMARK(BM_Send_EnterInField);
BENCHMARK(BM_Send_Floor);

} // namespace

int main(int argc, char **argv)
{
    ::setenv("VASKOL_BACKEND", "sim:", 1); // the simulated UART, without a trace
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    forms::TApplication application(argc, argv);
    forms::Application->CreateForm(Form1);
    Form1->show();
    QApplication::processEvents();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
