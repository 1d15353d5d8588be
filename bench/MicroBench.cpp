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

void BM_Conversion(benchmark::State &state, const std::vector<std::string> *set)
{
    for (auto _ : state)
        for (const std::string &text : *set)
            benchmark::DoNotOptimize(conversion::parseInteger(text));
    state.SetItemsProcessed(state.iterations() * set->size());
}

// The yardstick reads the digits after `skip` characters (the "$" of hexadecimal
// texts) into `Value`: 32 unsigned bits for hexadecimal, as a signed int32
// cannot hold the patterns from 80000000 up.
template <typename Value>
void BM_FromChars(benchmark::State &state, const std::vector<std::string> *set, std::size_t skip,
                  int base)
{
    for (auto _ : state)
        for (const std::string &text : *set) {
            Value value = 0;
            benchmark::DoNotOptimize(
                std::from_chars(text.data() + skip, text.data() + text.size(), value, base));
            benchmark::DoNotOptimize(value);
        }
    state.SetItemsProcessed(state.iterations() * set->size());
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

constexpr auto BM_FromChars_Int32 = &BM_FromChars<std::int32_t>;
constexpr auto BM_FromChars_UInt32 = &BM_FromChars<std::uint32_t>;
BENCHMARK_CAPTURE(BM_Conversion, Decimal, &texts.decimal);
BENCHMARK_CAPTURE(BM_FromChars_Int32, Decimal, &texts.decimal, 0, 10);
BENCHMARK_CAPTURE(BM_Conversion, Hex, &texts.hex);
BENCHMARK_CAPTURE(BM_FromChars_UInt32, Hex, &texts.hex, 1, 16);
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
