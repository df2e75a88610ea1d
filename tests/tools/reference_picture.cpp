// The picture mandelbrot-render should draw, computed apart from the engine (ReferencePicture.h), as raw RGB rows
// on standard output.
//
//   reference_picture PMIN PMAX QMIN QMAX WIDTH HEIGHT   (bounds with a full stop)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ReferencePicture.h"

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fputs("usage: reference_picture PMIN PMAX QMIN QMAX WIDTH HEIGHT\n", stderr);
        return 2;
    }
    const reference::Picture picture =
        reference::picture(std::strtod(argv[1], nullptr), std::strtod(argv[2], nullptr), std::strtod(argv[3], nullptr),
                           std::strtod(argv[4], nullptr), std::stoi(argv[5]), std::stoi(argv[6]));
    std::fwrite(picture.rgb.data(), 1, picture.rgb.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
