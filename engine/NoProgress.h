// A progress indicator for drawings that nobody watches.
#pragma once

#include "engine/Renderer.h"

namespace engine {

class NoProgress final : public ProgressIndicator {
public:
    void setPosition(int /*position*/) override {}
};

}  // namespace engine
