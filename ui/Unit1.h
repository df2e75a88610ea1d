// Unit1: the main window TForm1 with its controls and its four handlers.
#pragma once

#include "engine/RenderPath.h"
#include "vcl/Events.h"
#include "vcl/TForm.h"

namespace vcl {
class TBitBtn;
class TButton;
class TEdit;
class TImage;
class TLabel;
class TObject;
class TProgressBar;
}  // namespace vcl

class TForm1 final : public vcl::TForm {
public:
    // Builds the window from its layout description; a mismatch throws ELayoutError naming the line.
    TForm1();

    vcl::TButton* Button1 = nullptr;
    vcl::TEdit* Edit1 = nullptr;
    vcl::TEdit* Edit2 = nullptr;
    vcl::TEdit* Edit3 = nullptr;
    vcl::TEdit* Edit4 = nullptr;
    vcl::TLabel* Label1 = nullptr;
    vcl::TLabel* Label2 = nullptr;
    vcl::TLabel* Label3 = nullptr;
    vcl::TLabel* Label4 = nullptr;
    vcl::TProgressBar* ProgressBar1 = nullptr;
    vcl::TImage* Image1 = nullptr;
    vcl::TBitBtn* BitBtn1 = nullptr;
    vcl::TEdit* Edit5 = nullptr;
    vcl::TButton* Button2 = nullptr;

    // How Go draws; the program sets them from its environment, every path draws the same picture.
    engine::RenderSettings renderSettings = engine::renderSettingsFor(nullptr);

    // Go: draws the view of Edit1 to Edit4 into Image1, moving ProgressBar1.
    void Button1Click(vcl::TObject* Sender);
    // Zoom: recentres on the press, a quarter the size for the left button, twice for the others, and draws.
    void Image1MouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
    // Save: writes the picture as a BMP file named by Edit5 followed by ".JPG".
    void BitBtn1Click(vcl::TObject* Sender);
    // Exit: closes the window, which ends the program.
    void Button2Click(vcl::TObject* Sender);
};

extern TForm1* Form1;
