// The picture mandelbrot-render should draw, computed apart from the engine (ReferencePicture.h), as raw RGB rows
// on standard output, or with "counts" after the size as each pixel's escape count, two bytes little-endian; at 500
// iterations, or at ITERATIONS.
//
//   reference_picture PMIN PMAX QMIN QMAX WIDTH HEIGHT [ITERATIONS] [counts]   (bounds with a full stop)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ReferencePicture.h"

int main(int argc, char** argv) {
    const bool counts = argc > 7 && std::string(argv[argc - 1]) == "counts";
    const int options = argc - 7 - (counts ? 1 : 0);
    if (argc < 7 || options > 1) {
        std::fputs("usage: reference_picture PMIN PMAX QMIN QMAX WIDTH HEIGHT [ITERATIONS] [counts]\n", stderr);
        return 2;
    }
    const int iterations = options == 1 ? std::stoi(argv[7]) : 500;
    const reference::Picture picture =
        reference::picture(std::strtod(argv[1], nullptr), std::strtod(argv[2], nullptr), std::strtod(argv[3], nullptr),
                           std::strtod(argv[4], nullptr), std::stoi(argv[5]), std::stoi(argv[6]), iterations);
    if (counts) {
        for (const int count : picture.counts) {
            std::fputc(count & 0xFF, stdout);
            std::fputc(count >> 8, stdout);
        }
    } else {
        std::fwrite(picture.rgb.data(), 1, picture.rgb.size(), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
