// The engine's own drawing of four bound texts, apart from any window, for the window tests to compare with.
#pragma once

#include "engine/BitmapSurface.h"
#include "engine/NoProgress.h"
#include "engine/RenderPath.h"
#include "engine/Renderer.h"
#include "engine/ViewWindow.h"
#include "rtl/Bitmap.h"

[[nodiscard]] inline rtl::Bitmap engineDrawing(const engine::BoundTexts& texts) {
    rtl::Bitmap bitmap(engine::gridSize, engine::gridSize);
    engine::BitmapSurface surface(bitmap);
    engine::NoProgress progress;
    (void)engine::drawView(engine::readViewWindow(texts), surface, progress, engine::renderSettingsFor(nullptr));
    return bitmap;
}
