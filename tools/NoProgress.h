// A progress indicator for drawings that nobody watches.
#pragma once

#include "engine/Renderer.h"

namespace tools {

class NoProgress final : public engine::ProgressIndicator {
public:
    void setPosition(int /*position*/) override {}
};

}  // namespace tools
