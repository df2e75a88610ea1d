// A drawing recorded for the engine's tests: its bitmap, every progress position and its stats.
#pragma once

#include <vector>

#include "engine/BitmapSurface.h"
#include "engine/RenderPath.h"
#include "engine/Renderer.h"

namespace enginetest {

class RecordedProgress final : public engine::ProgressIndicator {
public:
    void setPosition(int position) override { positions.push_back(position); }
    std::vector<int> positions;
};

struct Drawing {
    rtl::Bitmap bitmap{engine::gridSize, engine::gridSize};
    RecordedProgress progress;
    engine::DrawStats stats;
};

inline Drawing draw(const engine::ViewWindow& view, const engine::RenderSettings& settings) {
    Drawing drawing;
    engine::BitmapSurface surface(drawing.bitmap);
    drawing.stats = engine::drawView(view, surface, drawing.progress, settings);
    return drawing;
}

// With the settings a drawing in the program gets.
inline Drawing draw(const engine::ViewWindow& view) {
    return draw(view, engine::renderSettingsFor(nullptr));
}

}  // namespace enginetest
