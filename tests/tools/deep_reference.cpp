// The escape counts mandelbrot-render should give a grid, computed apart from the engine by the brute-force
// iteration in MPFR (BruteForceReference.h), row by row on standard output.
//
//   deep_reference PMIN PMAX QMIN QMAX WIDTH HEIGHT ITERATIONS BITS   (bounds with a full stop)
#include <cstdio>
#include <string>

#include "BruteForceReference.h"

int main(int argc, char** argv) {
    if (argc != 9) {
        std::fputs("usage: deep_reference PMIN PMAX QMIN QMAX WIDTH HEIGHT ITERATIONS BITS\n", stderr);
        return 2;
    }
    const int width = std::stoi(argv[5]);
    const std::vector<int> counts = reference::bruteForceCounts({argv[1], argv[2], argv[3], argv[4]}, width,
                                                                std::stoi(argv[6]), std::stoi(argv[7]),
                                                                std::stol(argv[8]));
    for (std::size_t index = 0; index < counts.size(); ++index) {
        std::printf("%d%c", counts[index], (index + 1) % static_cast<std::size_t>(width) == 0 ? '\n' : ' ');
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
