// Google Benchmark of the renderer's paths: whole pictures, the bare kernel, the tight-loop peak, and the goals.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "TightLoop.h"
#include "engine/BitmapSurface.h"
#include "engine/EscapeKernel.h"
#include "engine/RenderPath.h"
#include "engine/Renderer.h"
#include "rtl/Bitmap.h"

namespace {

using engine::RenderPath;
using engine::RenderSettings;

struct ViewCase {
    const char* name;
    engine::ViewWindow view;
};

const std::array views{ViewCase{"initial", {-1.5, 0.5, -1.0, 1.0}},
                       ViewCase{"boundary", {-0.7463, -0.7413, 0.1102, 0.1152}},
                       ViewCase{"black", {-0.1, 0.1, -0.1, 0.1}}};

constexpr std::array vectorPaths{RenderPath::sse2, RenderPath::avx2, RenderPath::avx512, RenderPath::neon};

class NoProgress final : public engine::ProgressIndicator {
public:
    void setPosition(int /*position*/) override {}
};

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
std::string settingsName(const RenderSettings& settings) {
    std::string path(engine::renderPathName(settings.path));
    if (settings.path == RenderPath::plain || settings.shortcuts == engine::Shortcuts::none) {
        return path;
    }
    std::string name = path + "+shortcuts";
    for (const ShortcutName& shortcut : shortcutNames) {
        if (!engine::has(settings.shortcuts, shortcut.shortcut)) {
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
    NoProgress progress;
    std::int64_t iterations = 0;
    for (auto _ : state) {
        iterations = engine::drawView(view, surface, progress, settings).iterations;
        benchmark::DoNotOptimize(bitmap.data());
    }
    reportRates(state, iterations);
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

using TightLoop = std::int64_t (*)(std::int64_t windows);

// The tight loop of each vector path, in the order of vectorPaths.
#if defined(__x86_64__)
constexpr std::array<TightLoop, 4> tightLoops{&bench::tightLoopSse2, &bench::tightLoopAvx2, &bench::tightLoopAvx512,
                                              nullptr};
#elif defined(__aarch64__)
constexpr std::array<TightLoop, 4> tightLoops{nullptr, nullptr, nullptr, &bench::tightLoopNeon};
#else
constexpr std::array<TightLoop, 4> tightLoops{};
#endif

// The same arithmetic with every lane busy and nothing else: the core's ceiling for the path.
void runTightLoop(benchmark::State& state, TightLoop loop) {
    constexpr std::int64_t windows = 1 << 14;
    std::int64_t iterations = 0;
    for (auto _ : state) {
        iterations = loop(windows);
    }
    reportRates(state, iterations);
}

// The fastest repetition of each benchmark, which the machine's other work disturbed least.
class BestTimes final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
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

std::string drawName(const char* view, const RenderSettings& settings) {
    return std::string("Draw/") + view + "/" + settingsName(settings);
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

void printGoals(const BestTimes& times) {
    std::printf("\nGoals, from the fastest repetitions of this one run:\n");
    const RenderSettings plain{RenderPath::plain, engine::Shortcuts::none};
    const RenderSettings sse2{RenderPath::sse2, engine::Shortcuts::none};
    const RenderSettings avx2{RenderPath::avx2, engine::Shortcuts::none};
    const RenderSettings avx512{RenderPath::avx512, engine::Shortcuts::none};
    const RenderSettings avx512Shortcuts{RenderPath::avx512, engine::Shortcuts::all};
    printGoal(times, "initial view, AVX-512 vs plain, times faster", drawName("initial", plain),
              drawName("initial", avx512), 12.0, false);
    printGoal(times, "initial view, AVX2 (AVX-512 off) vs plain, times faster", drawName("initial", plain),
              drawName("initial", avx2), 7.0, false);
    printGoal(times, "initial view, SSE2 vs plain, times faster", drawName("initial", plain), drawName("initial", sse2),
              2.0, false);
    for (const RenderPath path : vectorPaths) {
        const std::string name(engine::renderPathName(path));
        printGoal(times, ("never-escaping points, " + name + " kernel / tight loop").c_str(), "TightLoop/" + name,
                  "Kernel/black/" + name, 0.85, true);
    }
    printGoal(times, "initial view, AVX-512 + shortcuts vs plain, times faster", drawName("initial", plain),
              drawName("initial", avx512Shortcuts), 60.0, false);
    printGoal(times, "boundary view, AVX-512 + shortcuts vs plain, times faster", drawName("boundary", plain),
              drawName("boundary", avx512Shortcuts), 14.0, false);
    for (const RenderPath path : {RenderPath::sse2, RenderPath::avx2}) {
        const RenderSettings shortcuts{path, engine::Shortcuts::all};
        const std::string name(engine::renderPathName(path));
        printGoal(times, ("initial view, " + name + " + shortcuts vs plain (for reference)").c_str(),
                  drawName("initial", plain), drawName("initial", shortcuts), 60.0, false);
        printGoal(times, ("boundary view, " + name + " + shortcuts vs plain (for reference)").c_str(),
                  drawName("boundary", plain), drawName("boundary", shortcuts), 14.0, false);
    }
}

void registerBenchmarks() {
    std::vector<RenderSettings> settings{RenderSettings{RenderPath::plain, engine::Shortcuts::none}};
    for (const RenderPath path : vectorPaths) {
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
            benchmark::RegisterBenchmark(drawName(view.name, setting).c_str(), drawPicture, view.view, setting)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    for (std::size_t index = 0; index < vectorPaths.size(); ++index) {
        const RenderPath path = vectorPaths[index];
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
            benchmark::RegisterBenchmark(("TightLoop/" + name).c_str(), runTightLoop, tightLoops[index])
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
}

// The drawing is single-threaded; keeping it on one core keeps its cycles comparable.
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
    stayOnThisCore();
    cycleRate() = measureCycleRate();
    std::printf("Core clock before: %.3f GHz (chain of dependent integer additions)\n", cycleRate() / 1e9);
    registerBenchmarks();
    BestTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    std::printf("Core clock after: %.3f GHz\n", measureCycleRate() / 1e9);
    printTable(times);
    printGoals(times);
    benchmark::Shutdown();
    return 0;
}
