// Google Benchmark of the renderer's paths: whole pictures, the bare kernel, the tight-loop peak, and the goals.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "DeepBench.h"
#include "Processors.h"
#include "engine/BandRenderer.h"
#include "engine/BitmapSurface.h"
#include "engine/EscapeKernel.h"
#include "engine/NoProgress.h"
#include "engine/RenderPath.h"
#include "engine/Renderer.h"
#include "rtl/Bitmap.h"

namespace {

using bench::allowedProcessorCount;
using bench::allowedProcessors;
using bench::OnEveryProcessor;
using engine::RenderPath;
using engine::RenderSettings;

struct ViewCase {
    const char* name;
    engine::ViewWindow view;
};

const std::array views{ViewCase{"initial", {-1.5, 0.5, -1.0, 1.0}},
                       ViewCase{"boundary", {-0.7463, -0.7413, 0.1102, 0.1152}},
                       ViewCase{"black", {-0.1, 0.1, -0.1, 0.1}}};

// Every path of the table after the plain loop, its first row.
[[nodiscard]] std::span<const RenderPath> vectorPaths() {
    return engine::renderPaths().subspan(1);
}

// Cycles per second of this core, from a chain of dependent integer additions: one cycle each on any
// x86-64 core, and no counter access needed (this machine's hypervisor offers none to perf_event_open).
double measureCycleRate() {
    using Clock = std::chrono::steady_clock;
    constexpr std::int64_t rounds = 100'000'000;
    std::uint64_t chain = 0;
    const Clock::time_point start = Clock::now();
    for (std::int64_t round = 0; round < rounds; ++round) {
#if defined(__x86_64__)
        __asm__ volatile("add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0" : "+r"(chain));
#else
        __asm__ volatile("" : "+r"(chain));
        chain += 4;
#endif
    }
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    benchmark::DoNotOptimize(chain);
    return 4.0 * static_cast<double>(rounds) / elapsed.count();
}

double& cycleRate() {
    static double rate = 0.0;
    return rate;
}

// Each short cut with the name the benchmarks give it.
struct ShortcutName {
    engine::Shortcuts shortcut;
    const char* name;
};

constexpr std::array shortcutNames{ShortcutName{engine::Shortcuts::discs, "discs"},
                                   ShortcutName{engine::Shortcuts::periodicity, "periodicity"},
                                   ShortcutName{engine::Shortcuts::repeatedRows, "repeatedRows"}};

// "avx512" without short cuts, "avx512+shortcuts" with all, "avx512+shortcuts-discs" with all but one.
std::string settingsName(std::string_view path, engine::Shortcuts shortcuts) {
    if (path == engine::renderPathName(RenderPath::plain) || shortcuts == engine::Shortcuts::none) {
        return std::string(path);
    }
    std::string name = std::string(path) + "+shortcuts";
    for (const ShortcutName& shortcut : shortcutNames) {
        if (!engine::has(shortcuts, shortcut.shortcut)) {
            name += std::string("-") + shortcut.name;
        }
    }
    return name;
}

[[nodiscard]] engine::Shortcuts allBut(engine::Shortcuts left) {
    return static_cast<engine::Shortcuts>(static_cast<unsigned>(engine::Shortcuts::all) & ~static_cast<unsigned>(left));
}

void reportRates(benchmark::State& state, std::int64_t iterationsPerRun) {
    const double total = static_cast<double>(iterationsPerRun) * static_cast<double>(state.iterations());
    state.counters["iter/s"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
    state.counters["iter/cycle"] = benchmark::Counter(total / cycleRate(), benchmark::Counter::kIsRate);
}

// A whole picture: kernel, pixels and progress, as a Go draws it.
void drawPicture(benchmark::State& state, const engine::ViewWindow& view, RenderSettings settings) {
    rtl::Bitmap bitmap(engine::gridSize, engine::gridSize);
    engine::BitmapSurface surface(bitmap);
    engine::NoProgress progress;
    std::int64_t iterations = 0;
    for (auto _ : state) {
        iterations = engine::drawView(view, surface, progress, settings).iterations;
        benchmark::DoNotOptimize(bitmap.data());
    }
    reportRates(state, iterations);
}

// Takes the rows of a dense picture and drops them.
class DroppedRows final : public engine::RowSink {
public:
    void encodeRows(const engine::PixelRows& rows, engine::EncodedRows& /*encoded*/) const override {
        benchmark::DoNotOptimize(rows.rows.data());
    }
    void writeRows(const engine::EncodedRows& encoded) override { benchmark::DoNotOptimize(encoded.bytes.data()); }
};

// The settings of a dense picture: a value of one byte for each count, as a palette's index.
engine::PictureSettings denseSettings(RenderSettings settings, int threads) {
    std::vector<std::uint8_t> values(engine::iterationLimit + 1);
    for (std::size_t count = 0; count < values.size(); ++count) {
        values[count] = static_cast<std::uint8_t>(count / 4);
    }
    return {settings, threads, engine::RowOrder::topDown, std::move(values), {}};
}

class DrawToTheEnd final : public engine::DrawingWatch {
public:
    bool keepDrawing(double /*done*/) override { return true; }
};

constexpr int denseSide = 4096;

void reportPixels(benchmark::State& state, double pixelsPerRun) {
    state.counters["pixel/s"] =
        benchmark::Counter(pixelsPerRun * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A picture of denseSide x denseSide pixels as mandelbrot-render draws it, in bands, on the given number of threads,
// which may run on every processor the program was given; its rows handed out and dropped.
void drawDense(benchmark::State& state, const engine::ViewWindow& view, RenderSettings settings, int threads) {
    std::optional<OnEveryProcessor> everyProcessor;
    if (threads > 1) {
        everyProcessor.emplace();
    }
    DroppedRows rows;
    DrawToTheEnd watch;
    const engine::PictureSettings dense = denseSettings(settings, threads);
    std::int64_t iterations = 0;
    for (auto _ : state) {
        iterations = engine::drawPicture(view, {denseSide, denseSide}, dense, rows, watch)->iterations;
    }
    reportRates(state, iterations);
    reportPixels(state, static_cast<double>(denseSide) * denseSide);
}

// The dense picture's rows cut for `share` drawings at once.
int copyHeight(int share) {
    return (denseSide + share - 1) / share;
}

// What the machine gives threads that share nothing: `copies` one-thread drawings of the view at denseSide x
// copyHeight(share) at once, each on a thread of its own that may run on every processor (one copy on this thread,
// on this core). Set against one copy alone, it is the most that a drawing on that many threads can hope for while
// the host's other work takes its part.
void drawCopies(benchmark::State& state, const engine::ViewWindow& view, RenderSettings settings, int copies,
                int share) {
    const engine::PictureSize size{denseSide, copyHeight(share)};
    const auto drawCopy = [&] {
        DroppedRows rows;
        DrawToTheEnd watch;
        return engine::drawPicture(view, size, denseSettings(settings, 1), rows, watch)->iterations;
    };
    std::optional<OnEveryProcessor> everyProcessor;
    if (copies > 1) {
        everyProcessor.emplace();
    }
    std::int64_t iterations = 0;
    for (auto _ : state) {
        if (copies == 1) {
            iterations = drawCopy();
            continue;
        }
        std::vector<std::int64_t> counted(static_cast<std::size_t>(copies));
        {
            std::vector<std::jthread> threads;
            threads.reserve(counted.size());
            for (std::int64_t& count : counted) {
                threads.emplace_back([&count, &drawCopy] { count = drawCopy(); });
            }
        }
        iterations = std::accumulate(counted.begin(), counted.end(), std::int64_t{0});
    }
    reportRates(state, iterations);
    reportPixels(state, static_cast<double>(size.width) * size.height * copies);
}

std::string denseName(const char* view, const RenderSettings& settings, int threads) {
    return std::string("Dense/") + view + "/" +
           settingsName(engine::renderPathName(settings.path), settings.shortcuts) + "/" + std::to_string(denseSide) +
           "/threads:" + std::to_string(threads);
}

std::string copiesName(const char* view, const RenderSettings& settings, int copies, int share) {
    return std::string("Dense/") + view + "/" +
           settingsName(engine::renderPathName(settings.path), settings.shortcuts) + "/" + std::to_string(denseSide) +
           "x" + std::to_string(copyHeight(share)) + "/copies:" + std::to_string(copies);
}

// The window's grid beside the dense pictures, so that their goals are measured in a run of these alone.
std::string denseGridName(const char* view, const RenderSettings& settings) {
    return std::string("Dense/") + view + "/" +
           settingsName(engine::renderPathName(settings.path), settings.shortcuts) + "/" +
           std::to_string(engine::gridSize) + "/window";
}

// Sums the counts of each column the kernel hands over.
class CountSum final : public engine::ColumnSink {
public:
    void takeColumn(int /*column*/, const int* counts) override {
        for (int y = 0; y < engine::gridSize; ++y) {
            iterations += counts[y];
        }
    }
    std::int64_t iterations = 0;
};

// The column kernel alone over the picture's 500 columns, without pixels.
void runKernel(benchmark::State& state, const engine::ViewWindow& view, RenderSettings settings) {
    std::array<double, engine::gridSize + engine::columnPadding> rows{};
    std::array<double, engine::gridSize> columns{};
    for (int i = 0; i < engine::gridSize; ++i) {
        rows[static_cast<std::size_t>(i)] = engine::gridCoordinate(view.qMin, view.qMax, i);
        columns[static_cast<std::size_t>(i)] = engine::gridCoordinate(view.pMin, view.pMax, i);
    }
    std::int64_t iterations = 0;
    for (auto _ : state) {
        CountSum sum;
        engine::escapeColumns(
            settings.path,
            engine::ColumnsInput{columns.data(), engine::gridSize, rows.data(), nullptr, settings.shortcuts}, sum);
        iterations = sum.iterations;
    }
    reportRates(state, iterations);
}

using TightLoop = decltype(engine::PathKernel::tightLoop);

// The same arithmetic with every lane busy and nothing else: the core's ceiling for the path.
void runTightLoop(benchmark::State& state, TightLoop loop) {
    constexpr std::int64_t windows = 1 << 14;
    std::int64_t iterations = 0;
    for (auto _ : state) {
        iterations = loop(windows);
    }
    reportRates(state, iterations);
}

// Whether the run stopped short: Google Benchmark 1.8 replaced the flag error_occurred with the state skipped.
template <typename ReportedRun>
[[nodiscard]] bool stoppedShort(const ReportedRun& run) {
    if constexpr (requires { run.skipped; }) {
        return run.skipped != decltype(run.skipped){};
    } else {
        return run.error_occurred;
    }
}

// The fastest repetition of each benchmark, which the machine's other work disturbed least.
class BestTimes final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            if (run.run_type == Run::RT_Iteration && !stoppedShort(run)) {
                const std::string name = run.run_name.function_name;
                const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
                const auto rate = run.counters.find("iter/s");
                const double iterations = rate == run.counters.end() ? 0.0 : rate->second.value * seconds;
                auto [entry, inserted] = best_.try_emplace(name, Best{seconds, iterations});
                if (!inserted && seconds < entry->second.seconds) {
                    entry->second = Best{seconds, iterations};
                }
            }
        }
        ConsoleReporter::ReportRuns(reports);
    }

    struct Best {
        double seconds = 0.0;
        double iterations = 0.0;
    };

    [[nodiscard]] const Best* find(const std::string& name) const {
        const auto entry = best_.find(name);
        return entry == best_.end() ? nullptr : &entry->second;
    }

    [[nodiscard]] const std::map<std::string, Best>& all() const { return best_; }

private:
    std::map<std::string, Best> best_;
};

std::string drawName(const char* view, std::string_view path, engine::Shortcuts shortcuts) {
    return std::string("Draw/") + view + "/" + settingsName(path, shortcuts);
}

void printTable(const BestTimes& times) {
    std::printf("\nFastest repetition of each benchmark (core clock %.3f GHz by dependent-add calibration):\n",
                cycleRate() / 1e9);
    std::printf("%-34s %12s %14s %11s\n", "benchmark", "ms", "iter/s", "iter/cycle");
    for (const auto& [name, best] : times.all()) {
        const double rate = best.iterations / best.seconds;
        std::printf("%-34s %12.3f %14.4g %11.3f\n", name.c_str(), best.seconds * 1e3, rate, rate / cycleRate());
    }
}

// Prints measured / goal, the first over the second, for the ratios the renderer is held to.
void printGoal(const BestTimes& times, const char* goal, const std::string& slow, const std::string& fast,
               double target, bool byRate) {
    const BestTimes::Best* slowRun = times.find(slow);
    const BestTimes::Best* fastRun = times.find(fast);
    if (slowRun == nullptr || fastRun == nullptr) {
        std::printf("%-58s  not measured here\n", goal);
        return;
    }
    const double ratio = byRate ? (fastRun->iterations / fastRun->seconds) / (slowRun->iterations / slowRun->seconds)
                                : slowRun->seconds / fastRun->seconds;
    std::printf("%-58s %8.2f  (goal %g: %s)\n", goal, ratio, target, ratio >= target ? "met" : "NOT met");
}

// Pixels a second of a dense picture against the window's grid, and of every thread against one, beside what the
// machine gave as many drawings that share nothing.
void printDenseGoals(const BestTimes& times) {
    const RenderSettings fastest = engine::renderSettingsFor(nullptr);
    const int threads = allowedProcessorCount();
    const double gridPixels = static_cast<double>(engine::gridSize) * engine::gridSize;
    const double densePixels = static_cast<double>(denseSide) * denseSide;
    for (const ViewCase& view : {views[0], views[1]}) {
        const BestTimes::Best* grid = times.find(denseGridName(view.name, fastest));
        const BestTimes::Best* one = times.find(denseName(view.name, fastest, 1));
        const BestTimes::Best* all = times.find(denseName(view.name, fastest, threads));
        const BestTimes::Best* oneCopy = times.find(copiesName(view.name, fastest, 1, threads));
        const BestTimes::Best* allCopies = times.find(copiesName(view.name, fastest, threads, threads));
        const std::string name = std::string(view.name) + " view " + std::to_string(denseSide) + "^2, ";
        if (grid != nullptr && one != nullptr) {
            const double ratio = (densePixels / one->seconds) / (gridPixels / grid->seconds);
            std::printf("%-58s %8.2f  (goal 0.9: %s)\n", (name + "1 thread, pixel/s vs the 500 grid").c_str(), ratio,
                        ratio >= 0.9 ? "met" : "NOT met");
        }
        if (one != nullptr && all != nullptr && threads > 1) {
            const double ratio = one->seconds / all->seconds;
            const double goal = 0.8 * threads;
            std::printf("%-58s %8.2f  (goal %g: %s)\n",
                        (name + std::to_string(threads) + " threads vs 1, times faster").c_str(), ratio, goal,
                        ratio >= goal ? "met" : "NOT met");
        }
        if (oneCopy != nullptr && allCopies != nullptr && threads > 1) {
            const double ratio = threads * oneCopy->seconds / allCopies->seconds;
            std::printf("%-58s %8.2f  (the machine's share of %d)\n",
                        (std::string(view.name) + " view, " + std::to_string(threads) +
                         " one-thread copies at once vs one alone")
                            .c_str(),
                        ratio, threads);
        }
    }
}

void printGoals(const BestTimes& times) {
    using engine::Shortcuts;
    std::printf("\nGoals, from the fastest repetitions of this one run:\n");
    // The goals of the short cuts are set for this path; the others' are for reference.
    constexpr std::string_view goalPath = "avx512";
    const std::string initialPlain = drawName("initial", "plain", Shortcuts::none);
    const std::string boundaryPlain = drawName("boundary", "plain", Shortcuts::none);
    printGoal(times, "initial view, AVX-512 vs plain, times faster", initialPlain,
              drawName("initial", "avx512", Shortcuts::none), 12.0, false);
    printGoal(times, "initial view, AVX2 (AVX-512 off) vs plain, times faster", initialPlain,
              drawName("initial", "avx2", Shortcuts::none), 7.0, false);
    printGoal(times, "initial view, SSE2 vs plain, times faster", initialPlain,
              drawName("initial", "sse2", Shortcuts::none), 2.0, false);
    for (const RenderPath path : vectorPaths()) {
        const std::string name(engine::renderPathName(path));
        printGoal(times, ("never-escaping points, " + name + " kernel / tight loop").c_str(), "TightLoop/" + name,
                  "Kernel/black/" + name, 0.85, true);
    }
    printGoal(times, "initial view, AVX-512 + shortcuts vs plain, times faster", initialPlain,
              drawName("initial", goalPath, Shortcuts::all), 60.0, false);
    printGoal(times, "boundary view, AVX-512 + shortcuts vs plain, times faster", boundaryPlain,
              drawName("boundary", goalPath, Shortcuts::all), 14.0, false);
    printDenseGoals(times);
    for (const RenderPath path : vectorPaths()) {
        const std::string name(engine::renderPathName(path));
        if (name == goalPath || !engine::isRenderPathAvailable(path)) {
            continue;
        }
        printGoal(times, ("initial view, " + name + " + shortcuts vs plain (for reference)").c_str(), initialPlain,
                  drawName("initial", name, Shortcuts::all), 60.0, false);
        printGoal(times, ("boundary view, " + name + " + shortcuts vs plain (for reference)").c_str(), boundaryPlain,
                  drawName("boundary", name, Shortcuts::all), 14.0, false);
    }
}

void registerBenchmarks() {
    std::vector<RenderSettings> settings{RenderSettings{RenderPath::plain, engine::Shortcuts::none}};
    for (const RenderPath path : vectorPaths()) {
        if (engine::isRenderPathAvailable(path)) {
            settings.push_back(RenderSettings{path, engine::Shortcuts::none});
            settings.push_back(RenderSettings{path, engine::Shortcuts::all});
            // What each short cut gives, on the fastest path: all of them but that one.
            if (path == engine::fastestRenderPath()) {
                for (const ShortcutName& shortcut : shortcutNames) {
                    settings.push_back(RenderSettings{path, allBut(shortcut.shortcut)});
                }
            }
        } else {
            std::printf("This processor lacks %s; its benchmarks are left out.\n",
                        std::string(engine::renderPathName(path)).c_str());
        }
    }
    for (const ViewCase& view : views) {
        for (const RenderSettings& setting : settings) {
            benchmark::RegisterBenchmark(
                drawName(view.name, engine::renderPathName(setting.path), setting.shortcuts).c_str(), drawPicture,
                view.view, setting)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    // Dense pictures on the path and short cuts of mandelbrot-render, on one thread and on every processor, beside
    // the window's grid and as many copies of a one-thread drawing.
    const RenderSettings fastest = engine::renderSettingsFor(nullptr);
    const int processors = allowedProcessorCount();
    std::vector<int> threadCounts{1};
    if (processors > 1) {
        threadCounts.push_back(processors);
    }
    for (const ViewCase& view : {views[0], views[1]}) {
        benchmark::RegisterBenchmark(denseGridName(view.name, fastest).c_str(), drawPicture, view.view, fastest)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        for (const int threads : threadCounts) {
            benchmark::RegisterBenchmark(denseName(view.name, fastest, threads).c_str(), drawDense, view.view, fastest,
                                         threads)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            if (processors > 1) {
                benchmark::RegisterBenchmark(copiesName(view.name, fastest, threads, processors).c_str(), drawCopies,
                                             view.view, fastest, threads, processors)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        }
    }
    for (const RenderPath path : vectorPaths()) {
        if (engine::isRenderPathAvailable(path)) {
            const std::string name(engine::renderPathName(path));
            benchmark::RegisterBenchmark(("Kernel/black/" + name).c_str(), runKernel, views[2].view,
                                         RenderSettings{path, engine::Shortcuts::none})
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            // The drawing's kernel share on the views with short cuts, pixels left out.
            for (const ViewCase& view : {views[0], views[1]}) {
                benchmark::RegisterBenchmark(("Kernel/" + std::string(view.name) + "/" + name + "+shortcuts").c_str(),
                                             runKernel, view.view, RenderSettings{path, engine::Shortcuts::all})
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
            benchmark::RegisterBenchmark(("TightLoop/" + name).c_str(), runTightLoop, engine::kernelOf(path).tightLoop)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
}

// The drawing is single-threaded, but for the dense pictures on every thread; keeping it on one core keeps its
// cycles comparable.
void stayOnThisCore() {
    const int core = sched_getcpu();
    if (core >= 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(core, &set);
        sched_setaffinity(0, sizeof(set), &set);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Repetitions in random order, so that a change of the machine's speed falls on every benchmark alike.
    std::vector<char*> arguments(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    std::string minTime = "--benchmark_min_time=0.3";
    arguments.insert(arguments.begin() + 1, {repetitions.data(), interleaving.data(), minTime.data()});
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) {
        return 1;
    }
    sched_getaffinity(0, sizeof(allowedProcessors()), &allowedProcessors());
    stayOnThisCore();
    cycleRate() = measureCycleRate();
    std::printf("Core clock before: %.3f GHz (chain of dependent integer additions)\n", cycleRate() / 1e9);
    registerBenchmarks();
    bench::registerDeepBenchmarks(allowedProcessorCount());
    BestTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    std::printf("Core clock after: %.3f GHz\n", measureCycleRate() / 1e9);
    printTable(times);
    printGoals(times);
    benchmark::Shutdown();
    return 0;
}
