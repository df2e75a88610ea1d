// The drawing's progress indicator over a progress bar of the window.
#pragma once

#include "engine/Renderer.h"
#include "vcl/TProgressBar.h"

class ProgressBarIndicator final : public engine::ProgressIndicator {
public:
    explicit ProgressBarIndicator(vcl::TProgressBar& bar) : bar_(bar) {}

    void setPosition(int position) override { bar_.SetPosition(position); }

private:
    vcl::TProgressBar& bar_;
};
