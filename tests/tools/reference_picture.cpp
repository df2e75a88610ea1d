// The picture mandelbrot-render should draw, computed apart from the engine (ReferencePicture.h), as raw RGB rows
// on standard output, or with "counts" after the size as each pixel's escape count, two bytes little-endian.
//
//   reference_picture PMIN PMAX QMIN QMAX WIDTH HEIGHT [counts]   (bounds with a full stop)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ReferencePicture.h"

int main(int argc, char** argv) {
    const bool counts = argc == 8 && std::string(argv[7]) == "counts";
    if (argc != 7 && !counts) {
        std::fputs("usage: reference_picture PMIN PMAX QMIN QMAX WIDTH HEIGHT [counts]\n", stderr);
        return 2;
    }
    const reference::Picture picture =
        reference::picture(std::strtod(argv[1], nullptr), std::strtod(argv[2], nullptr), std::strtod(argv[3], nullptr),
                           std::strtod(argv[4], nullptr), std::stoi(argv[5]), std::stoi(argv[6]));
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
