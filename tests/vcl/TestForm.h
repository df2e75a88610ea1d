// A small form for the toolkit's tests: an image, an edit, a button and a progress bar, with recording handlers.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/Events.h"
#include "vcl/TForm.h"

namespace vcl {
class TButton;
class TEdit;
class TImage;
class TObject;
class TProgressBar;
}  // namespace vcl

class TestForm final : public vcl::TForm {
public:
    // The layout below; line numbers in the tests refer to it.
    static const std::string standardLayout;

    TestForm();
    explicit TestForm(std::string_view layout);

    struct MouseDown {
        vcl::TObject* sender = nullptr;
        vcl::TMouseButton button = vcl::mbLeft;
        vcl::TShiftState shift;
        int x = 0;
        int y = 0;
    };

    vcl::TImage* Image1 = nullptr;
    vcl::TEdit* Edit1 = nullptr;
    vcl::TButton* Button1 = nullptr;
    vcl::TProgressBar* ProgressBar1 = nullptr;

    void Button1Click(vcl::TObject* Sender);
    void Image1MouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);

    // What the handlers do besides recording.
    std::function<void()> clickAction;
    std::function<void()> mouseDownAction;
    std::vector<vcl::TObject*> clicks;
    std::vector<MouseDown> mouseDowns;
};
