// What a file format's writer is: the drawing's sink of pieces, with the way it wants the pixels stored.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "PictureColors.h"
#include "engine/BandRenderer.h"

namespace tools {

// What a writer is told of the picture before it is drawn.
struct PictureDescription {
    engine::PictureSize size;
    // The colour of each count, and their palette where they fit in one.
    PictureColors colors;
    // Key and value of what a format that keeps texts stores with the picture: its view, among others.
    std::vector<std::pair<std::string, std::string>> texts;
};

class PictureWriter : public engine::RowSink {
public:
    // The order of the rows in the file.
    [[nodiscard]] virtual engine::RowOrder rowOrder() const = 0;
    // The value each count is stored as while it waits for the writer (PictureSettings::countValues).
    [[nodiscard]] virtual std::vector<std::uint8_t> countValues() const = 0;
    // Writes the end of the file, once every piece is written.
    virtual void finish() = 0;
};

}  // namespace tools
