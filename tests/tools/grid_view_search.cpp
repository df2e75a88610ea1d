// Searches random views for pictures that depend on the extended format: grid coordinates that the x87
// format and binary128 (AArch64's long double, here GCC's __float128) round to different doubles, kept where
// that changes an escape count of the plain iteration. It prints one line per view found: the bound texts,
// the iteration totals of the changed pixels in each format, the lines that differ. The views are
// candidates for the tests.
//
//   grid-view-search SEED VIEWS [THREADS]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/Renderer.h"
#include "engine/ViewWindow.h"
#include "rtl/NumberFormat.h"

namespace {

__extension__ using Binary128 = __float128;

struct Found {
    long long view = 0;
    std::string line;
};

// A square view of the kind a few presses of the zoom make: three times in four anywhere around the set,
// 30 to 4 wide, otherwise around a point near its edge, 0.03 down to 1E-4 wide; its bounds through their
// 15-digit texts. (Deeper views hardly ever differ: there the coordinate is a bound plus a small multiple of
// 1/499, whose binary digits never hold the ten zeros after a one that a double rounding needs.)
engine::ViewWindow randomView(std::mt19937_64& random) {
    const auto uniform = [&random](double low, double high) {
        return low + (high - low) * static_cast<double>(random() >> 11U) * 0x1p-53;
    };
    const bool nearTheEdge = random() % 4 == 0;
    double p = 0.0;
    double q = 0.0;
    do {
        p = uniform(-2.1, 0.7);
        q = uniform(-1.3, 1.3);
    } while (nearTheEdge && (engine::escapeCount(p, q) < 20 || engine::escapeCount(p, q) == engine::iterationLimit));
    const double width = std::pow(10.0, nearTheEdge ? uniform(-4.0, -1.5) : uniform(-1.5, 0.6));
    const engine::ViewWindow exact{p - width / 2, p + width / 2, q - width / 2, q + width / 2};
    return engine::readViewWindow(engine::writeViewWindow(exact));
}

struct Line {
    std::vector<double> extended;
    std::vector<double> binary128;
};

Line gridLine(double min, double max) {
    Line line;
    for (int index = 0; index < engine::gridSize; ++index) {
        line.extended.push_back(engine::gridCoordinate<long double>(min, max, index));
        line.binary128.push_back(engine::gridCoordinate<Binary128>(min, max, index));
    }
    return line;
}

std::vector<int> differingIndices(const Line& line) {
    std::vector<int> indices;
    for (int index = 0; index < engine::gridSize; ++index) {
        if (line.extended[static_cast<std::size_t>(index)] != line.binary128[static_cast<std::size_t>(index)]) {
            indices.push_back(index);
        }
    }
    return indices;
}

// The view's line of output, or an empty one when no count changes.
std::string examine(const engine::ViewWindow& view) {
    const Line columns = gridLine(view.pMin, view.pMax);
    const Line rows = gridLine(view.qMin, view.qMax);
    const std::vector<int> columnsThatDiffer = differingIndices(columns);
    const std::vector<int> rowsThatDiffer = differingIndices(rows);
    if (columnsThatDiffer.empty() && rowsThatDiffer.empty()) {
        return {};
    }
    long long extendedTotal = 0;
    long long binary128Total = 0;
    int changed = 0;
    std::string lines;
    const auto count = [&](int x, int y) {
        const auto column = static_cast<std::size_t>(x);
        const auto row = static_cast<std::size_t>(y);
        const int extended = engine::escapeCount(columns.extended[column], rows.extended[row]);
        const int binary128 = engine::escapeCount(columns.binary128[column], rows.binary128[row]);
        extendedTotal += extended;
        binary128Total += binary128;
        changed += extended != binary128 ? 1 : 0;
        return extended != binary128;
    };
    for (const int x : columnsThatDiffer) {
        bool lineChanged = false;
        for (int y = 0; y < engine::gridSize; ++y) {
            lineChanged = count(x, y) || lineChanged;
        }
        lines += (lineChanged ? " column " : " (column ") + std::to_string(x) + (lineChanged ? "" : ")");
    }
    for (const int y : rowsThatDiffer) {
        bool lineChanged = false;
        for (int x = 0; x < engine::gridSize; ++x) {
            if (!std::binary_search(columnsThatDiffer.begin(), columnsThatDiffer.end(), x)) {
                lineChanged = count(x, y) || lineChanged;
            }
        }
        lines += (lineChanged ? " row " : " (row ") + std::to_string(y) + (lineChanged ? "" : ")");
    }
    if (changed == 0) {
        return {};
    }
    const engine::BoundTexts texts = engine::writeViewWindow(view);
    return texts[0] + " " + texts[1] + " " + texts[2] + " " + texts[3] + " | pixels " + std::to_string(changed) +
           " | x87 " + std::to_string(extendedTotal) + " binary128 " + std::to_string(binary128Total) + " |" + lines;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SEED VIEWS [THREADS]\n", argv[0]);
        return 2;
    }
    const std::uint64_t seed = std::strtoull(argv[1], nullptr, 10);
    const long long views = std::strtoll(argv[2], nullptr, 10);
    const unsigned threads = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 1U;
    rtl::setDecimalSeparator(".");

    std::mutex mutex;
    std::vector<Found> found;
    std::vector<std::thread> workers;
    for (unsigned worker = 0; worker < threads; ++worker) {
        workers.emplace_back([&, worker] {
            for (long long view = worker; view < views; view += threads) {
                // Each view from its own seed, whatever the number of threads.
                std::mt19937_64 random(seed * 1'000'000'007ULL + static_cast<std::uint64_t>(view));
                std::string line = examine(randomView(random));
                if (!line.empty()) {
                    const std::lock_guard lock(mutex);
                    found.push_back({view, std::move(line)});
                }
            }
        });
    }
    for (std::thread& thread : workers) {
        thread.join();
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.view < b.view; });
    for (const Found& view : found) {
        std::printf("%lld: %s\n", view.view, view.line.c_str());
    }
    std::fprintf(stderr, "%zu of %lld views\n", found.size(), views);
    return 0;
}
