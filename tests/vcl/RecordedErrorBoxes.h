// While it lives, the application's error boxes are recorded here instead of shown.
#pragma once

#include <string>
#include <vector>

#include "vcl/TApplication.h"

class RecordedErrorBoxes {
public:
    RecordedErrorBoxes() {
        vcl::Application->setErrorBox(
            [this](const std::string& /*caption*/, const std::string& text) { texts.push_back(text); });
    }
    ~RecordedErrorBoxes() { vcl::Application->setErrorBox(&vcl::TApplication::messageBox); }
    RecordedErrorBoxes(const RecordedErrorBoxes&) = delete;
    RecordedErrorBoxes& operator=(const RecordedErrorBoxes&) = delete;

    // The text of each box, in order.
    std::vector<std::string> texts;
};
