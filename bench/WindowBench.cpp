// Google Benchmark of a Go in the real window against the engine's drawing alone, with the window's share, and
// from the press on Go to the picture on the screen.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "engine/BitmapSurface.h"
#include "engine/NoProgress.h"
#include "engine/Renderer.h"
#include "rtl/Bitmap.h"
#include "rtl/NumberFormat.h"
#include "ui/Unit1.h"
#include "vcl/TApplication.h"
#include "vcl/TButton.h"
#include "vcl/TEdit.h"
#include "vcl/TImage.h"

namespace {

using Clock = std::chrono::steady_clock;

const engine::BoundTexts initialView = {"-1,5", "0,5", "-1", "1"};
// Every point escapes at the first step: a picture of one colour, whose last row differs from the initial view's.
const engine::BoundTexts farView = {"20", "30", "20", "30"};

// Between two presses the loop runs and paints what the Go scheduled, as it does for a user.
void letTheLoopPaint(benchmark::State& state) {
    state.PauseTiming();
    QCoreApplication::processEvents();
    state.ResumeTiming();
}

void engineDrawing(benchmark::State& state) {
    rtl::Bitmap bitmap(engine::gridSize, engine::gridSize);
    engine::BitmapSurface surface(bitmap);
    engine::NoProgress progress;
    for (auto _ : state) {
        engine::drawView(engine::readViewWindow(initialView), surface, progress, Form1->renderSettings);
        benchmark::DoNotOptimize(bitmap.column(0));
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
    engine::NoProgress progress;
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

void typeTexts(const engine::BoundTexts& texts) {
    Form1->Edit1->SetText(texts[0]);
    Form1->Edit2->SetText(texts[1]);
    Form1->Edit3->SetText(texts[2]);
    Form1->Edit4->SetText(texts[3]);
}

// The picture's last row as the screen shows it, 0xRRGGBB: Qt puts an image on the screen top to bottom, so
// this row is the last to arrive.
std::vector<QRgb> lastRowOnScreen() {
    QWidget& image = Form1->Image1->widget();
    const QPoint at = image.mapToGlobal(QPoint(0, engine::gridSize - 1));
    const QImage row = image.screen()
                           ->grabWindow(0, at.x(), at.y(), engine::gridSize, 1)
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
    std::vector<QRgb> colors(engine::gridSize);
    for (int x = 0; x < engine::gridSize && x < row.width(); ++x) {
        colors[static_cast<std::size_t>(x)] = row.pixel(x, 0) & 0xFFFFFFU;
    }
    return colors;
}

std::vector<QRgb> lastRowOf(const rtl::Bitmap& bitmap) {
    std::vector<QRgb> colors(engine::gridSize);
    for (int x = 0; x < engine::gridSize; ++x) {
        const rtl::Color color = bitmap.pixel(x, engine::gridSize - 1);
        colors[static_cast<std::size_t>(x)] = (color & 0xFFU) << 16U | (color & 0xFF00U) | (color >> 16U & 0xFFU);
    }
    return colors;
}

// Runs the loop, as it runs after an action, until the screen shows the row; false if it does not within
// two seconds.
bool runTheLoopUntilTheScreenShows(const std::vector<QRgb>& row) {
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(2);
    do {
        QCoreApplication::processEvents();
        if (lastRowOnScreen() == row) {
            return true;
        }
    } while (Clock::now() < giveUp);
    return false;
}

// A press on Go, the drawing and the loop's paint until the picture is on the screen, read back from it,
// against the engine's drawing alone in the same iteration. Before each Go the screen shows another picture
// and the window has not painted for longer than a display frame, as between two presses of a user.
void goToScreen(benchmark::State& state) {
    rtl::Bitmap bitmap(engine::gridSize, engine::gridSize);
    engine::BitmapSurface surface(bitmap);
    engine::NoProgress progress;
    engine::drawView(engine::readViewWindow(farView), surface, progress, Form1->renderSettings);
    const std::vector<QRgb> farRow = lastRowOf(bitmap);
    engine::drawView(engine::readViewWindow(initialView), surface, progress, Form1->renderSettings);
    const std::vector<QRgb> initialRow = lastRowOf(bitmap);
    QWidget& go = Form1->Button1->widget();
    Clock::duration engineTime{};
    Clock::duration screenTime{};
    Clock::duration clickTime{};
    Clock::duration paintTime{};
    for (auto _ : state) {
        state.PauseTiming();
        typeTexts(farView);
        Form1->Button1->Click();
        if (!runTheLoopUntilTheScreenShows(farRow)) {
            state.SkipWithError("the screen does not show the picture");
            break;
        }
        typeTexts(initialView);
        // Busy, not asleep: an idle core would slow its clock and the timed drawing with it.
        for (const Clock::time_point idle = Clock::now() + std::chrono::milliseconds(30); Clock::now() < idle;) {
        }
        QCoreApplication::processEvents();
        state.ResumeTiming();

        const Clock::time_point start = Clock::now();
        engine::drawView(engine::readViewWindow(initialView), surface, progress, Form1->renderSettings);
        const Clock::time_point drawn = Clock::now();
        QTest::mouseClick(&go, Qt::LeftButton);
        const Clock::time_point released = Clock::now();
        QCoreApplication::processEvents();
        const Clock::time_point painted = Clock::now();
        const bool onScreen = runTheLoopUntilTheScreenShows(initialRow);
        const Clock::time_point shown = Clock::now();
        if (!onScreen) {
            state.SkipWithError("the screen does not show the picture");
            break;
        }
        engineTime += drawn - start;
        screenTime += shown - drawn;
        clickTime += released - drawn;
        paintTime += painted - released;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["engine_ms"] = std::chrono::duration<double, std::milli>(engineTime).count() / iterations;
    state.counters["screen_ms"] = std::chrono::duration<double, std::milli>(screenTime).count() / iterations;
    // Its parts: press and release with the Go's drawing; the loop's paint; the way to the screen.
    state.counters["click_ms"] = std::chrono::duration<double, std::milli>(clickTime).count() / iterations;
    state.counters["paint_ms"] = std::chrono::duration<double, std::milli>(paintTime).count() / iterations;
    state.counters["shown_ms"] =
        std::chrono::duration<double, std::milli>(screenTime - clickTime - paintTime).count() / iterations;
    state.counters["screen/engine"] =
        std::chrono::duration<double>(screenTime) / std::chrono::duration<double>(engineTime);
}

BENCHMARK(engineDrawing)->Name("engine drawing")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(windowGo)->Name("window Go")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(windowShare)->Name("window share")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(goToScreen)->Name("Go to screen")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);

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
