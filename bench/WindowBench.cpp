// Google Benchmark of a Go in the real window against the engine's drawing alone, with the window's share.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>

#include "engine/BitmapSurface.h"
#include "engine/Renderer.h"
#include "rtl/Bitmap.h"
#include "rtl/NumberFormat.h"
#include "ui/Unit1.h"
#include "vcl/TApplication.h"
#include "vcl/TButton.h"

namespace {

using Clock = std::chrono::steady_clock;

const engine::BoundTexts initialView = {"-1,5", "0,5", "-1", "1"};

class NoProgress final : public engine::ProgressIndicator {
public:
    void setPosition(int /*position*/) override {}
};

// Between two presses the loop runs and paints what the Go scheduled, as it does for a user.
void letTheLoopPaint(benchmark::State& state) {
    state.PauseTiming();
    QCoreApplication::processEvents();
    state.ResumeTiming();
}

void engineDrawing(benchmark::State& state) {
    rtl::Bitmap bitmap(engine::gridSize, engine::gridSize);
    engine::BitmapSurface surface(bitmap);
    NoProgress progress;
    for (auto _ : state) {
        engine::drawView(engine::readViewWindow(initialView), surface, progress, Form1->renderSettings);
        benchmark::DoNotOptimize(bitmap.data());
    }
}

void windowGo(benchmark::State& state) {
    for (auto _ : state) {
        Form1->Button1->Click();
        letTheLoopPaint(state);
    }
}

// Both in turn within each iteration, so that a change of the machine's speed falls on both alike.
void windowShare(benchmark::State& state) {
    rtl::Bitmap bitmap(engine::gridSize, engine::gridSize);
    engine::BitmapSurface surface(bitmap);
    NoProgress progress;
    Clock::duration engineTime{};
    Clock::duration windowTime{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        engine::drawView(engine::readViewWindow(initialView), surface, progress, Form1->renderSettings);
        const Clock::time_point drawn = Clock::now();
        Form1->Button1->Click();
        const Clock::time_point clicked = Clock::now();
        engineTime += drawn - start;
        windowTime += clicked - drawn;
        letTheLoopPaint(state);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["engine_ms"] = std::chrono::duration<double, std::milli>(engineTime).count() / iterations;
    state.counters["window_ms"] = std::chrono::duration<double, std::milli>(windowTime).count() / iterations;
    state.counters["window/engine"] =
        std::chrono::duration<double>(windowTime) / std::chrono::duration<double>(engineTime);
}

BENCHMARK(engineDrawing)->Name("engine drawing")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(windowGo)->Name("window Go")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(windowShare)->Name("window share")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    // The real window, without a display unless one is asked for.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    vcl::TApplication application;
    vcl::Application->Initialize();
    vcl::Application->SetTitle("Зельдавин");
    // The initial texts are written with a decimal comma, whatever the locale of the run.
    rtl::setDecimalSeparator(",");
    vcl::Application->CreateForm(Form1);
    Form1->Show();
    QCoreApplication::processEvents();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
