// Benchmarks of the exact arithmetic of deep views: the perturbation against the brute-force iteration in MPFR, and
// the drawing on many threads against one.
#include "DeepBench.h"

#include <benchmark/benchmark.h>
#include <mpfr.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "BruteForceReference.h"
#include "Processors.h"
#include "engine/BandRenderer.h"
#include "engine/RenderPath.h"
#include "engine/exact/DeepView.h"
#include "rtl/NumberFormat.h"

namespace bench {
namespace {

// The centre of a view of tests/support/deep_views.txt.
std::string centreOf(const std::string& name) {
    std::ifstream file(DEEP_VIEWS_FILE);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string view;
        std::string centre;
        if (fields >> view >> centre && view == name) {
            return centre;
        }
    }
    return {};
}

// minibrot_real_p268: 1E-320 wide around a minibrot of period 268 near -2.
constexpr int iterations = 3000;
// A minibrot of period 84 near -2, 8.5E-100 across, in a view 1E-100 wide, with 100,000 iterations.
constexpr const char* minibrotCentre =
    "-1.9999999999999999999999999999999999999999999999999604313044812966132582023729026262193709983861144"
    "23742706164492289272178949486302488";
constexpr int minibrotIterations = 100'000;

// centre - half to centre + half along both axes, the imaginary one around 0, with that many decimals.
std::array<std::string, 4> boundsAround(const char* centreText, const char* halfText, int decimals) {
    constexpr long bits = 1300;
    mpfr_t middle;
    mpfr_t half;
    mpfr_t bound;
    mpfr_inits2(bits, middle, half, bound, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_str(half, halfText, 10, MPFR_RNDN);
    std::array<std::string, 4> texts;
    for (std::size_t index = 0; index < texts.size(); ++index) {
        mpfr_set_str(middle, index < 2 ? centreText : "0", 10, MPFR_RNDN);
        (index % 2 == 0 ? mpfr_sub : mpfr_add)(bound, middle, half, MPFR_RNDN);
        char* text = nullptr;
        mpfr_asprintf(&text, "%.*Rf", decimals, bound);
        texts[index] = text;
        mpfr_free_str(text);
    }
    mpfr_clears(middle, half, bound, static_cast<mpfr_ptr>(nullptr));
    return texts;
}

std::array<std::string, 4> bounds() {
    static const std::string centre = centreOf("minibrot_real_p268");
    return boundsAround(centre.c_str(), "5E-321", 350);
}

engine::exact::ExactBounds exactBounds(const std::array<std::string, 4>& texts = bounds()) {
    rtl::setDecimalSeparator(".");
    return engine::exact::readExactBounds({texts[0], texts[1], texts[2], texts[3]});
}

void reportRate(benchmark::State& state, std::int64_t counted) {
    state.counters["iter/s"] =
        benchmark::Counter(static_cast<double>(counted), benchmark::Counter::kIsIterationInvariantRate);
}

// The perturbation of a side x side grid on this thread and that path's lanes, the reference orbit made beforehand.
void perturbation(benchmark::State& state, int side, engine::RenderPath path) {
    const engine::exact::ExactBounds view = exactBounds();
    const engine::PictureSize size{side, side};
    const engine::exact::DeepView deep(view, size, iterations, *engine::exact::gridPrecision(view, size), {path});
    std::vector<int> counts(static_cast<std::size_t>(side * side));
    std::int64_t counted = 0;
    for (auto _ : state) {
        deep.escapeCounts(0, side - 1, 0, side - 1, counts);
        counted = std::accumulate(counts.begin(), counts.end(), std::int64_t{0});
    }
    reportRate(state, counted);
}

// The minibrot 1E-100 wide on a side x side grid on that path's lanes, with its bilinear approximations or without
// them; the same counts.
void minibrot(benchmark::State& state, int side, engine::RenderPath path, bool approximate) {
    const engine::exact::ExactBounds view = exactBounds(boundsAround(minibrotCentre, "5E-101", 130));
    const engine::PictureSize size{side, side};
    const engine::exact::DeepView deep(view, size, minibrotIterations, *engine::exact::gridPrecision(view, size),
                                       {path, approximate});
    std::vector<int> counts(static_cast<std::size_t>(side * side));
    std::int64_t counted = 0;
    for (auto _ : state) {
        deep.escapeCounts(0, side - 1, 0, side - 1, counts);
        counted = std::accumulate(counts.begin(), counts.end(), std::int64_t{0});
    }
    reportRate(state, counted);
}

// The brute-force iteration in MPFR of a side x side grid, at the reference's precision.
void bruteForce(benchmark::State& state, int side) {
    const auto texts = bounds();
    const long bits = 350L * 333 / 100 + 64;
    std::int64_t counted = 0;
    for (auto _ : state) {
        const std::vector<int> counts = reference::bruteForceCounts(texts, side, side, iterations, bits);
        counted = std::accumulate(counts.begin(), counts.end(), std::int64_t{0});
    }
    reportRate(state, counted);
}

class Drop final : public engine::RowSink {
public:
    void encodeRows(const engine::PixelRows& rows, engine::EncodedRows& /*encoded*/) const override {
        benchmark::DoNotOptimize(rows.rows.data());
    }
    void writeRows(const engine::EncodedRows& encoded) override { benchmark::DoNotOptimize(encoded.bytes.data()); }
};

class Always final : public engine::DrawingWatch {
public:
    bool keepDrawing(double /*done*/) override { return true; }
};

// A whole picture in exact arithmetic on that many threads, its reference orbit included.
void picture(benchmark::State& state, int side, int threads) {
    const engine::exact::ExactBounds view = exactBounds();
    const engine::PictureSize size{side, side};
    std::int64_t counted = 0;
    const OnEveryProcessor open;
    for (auto _ : state) {
        const engine::exact::DeepView deep(view, size, iterations, *engine::exact::gridPrecision(view, size));
        Drop sink;
        Always watch;
        engine::PictureSettings settings;
        settings.threads = threads;
        settings.tileCounters = engine::tileCountersOf(deep);
        settings.exactPixels = true;
        counted =
            engine::drawPicture(engine::ViewWindow{-2.0, -2.0, 0.0, 0.0}, size, settings, sink, watch)->iterations;
    }
    reportRate(state, counted);
}

}  // namespace

void registerDeepBenchmarks(int processors) {
    for (const engine::RenderPath path : engine::renderPaths()) {
        if (!engine::isRenderPathAvailable(path)) {
            continue;
        }
        const std::string name(engine::renderPathName(path));
        benchmark::RegisterBenchmark(("Deep/minibrot320/perturbation/64/" + name).c_str(), perturbation, 64, path)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        for (const bool approximate : {true, false}) {
            benchmark::RegisterBenchmark(
                ((approximate ? "Deep/minibrot100/approximation/24/" : "Deep/minibrot100/steps/24/") + name).c_str(),
                minibrot, 24, path, approximate)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    benchmark::RegisterBenchmark("Deep/minibrot320/bruteforce/8", bruteForce, 8)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (const int threads : {1, 4, processors}) {
        benchmark::RegisterBenchmark(("Deep/minibrot320/picture/480/" + std::to_string(threads) + "threads").c_str(),
                                     picture, 480, threads)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

}  // namespace bench
