// The tests' form and its layout.
#include "TestForm.h"

#include "vcl/Published.h"
#include "vcl/TButton.h"
#include "vcl/TEdit.h"
#include "vcl/TImage.h"
#include "vcl/TProgressBar.h"

const std::string TestForm::standardLayout =
    "object TestForm1: TTestForm\n"          // 1
    "  Left = 100\n"                         // 2
    "  Top = 50\n"                           // 3
    "  BorderStyle = bsToolWindow\n"         // 4
    "  Caption = 'Test form'\n"              // 5
    "  ClientWidth = 300\n"                  // 6
    "  ClientHeight = 200\n"                 // 7
    "  Color = clSkyBlue\n"                  // 8
    "  object Image1: TImage\n"              // 9
    "    Left = 10\n"                        // 10
    "    Top = 10\n"                         // 11
    "    Width = 100\n"                      // 12
    "    Height = 80\n"                      // 13
    "    OnMouseDown = Image1MouseDown\n"    // 14
    "  end\n"                                // 15
    "  object Edit1: TEdit\n"                // 16
    "    Left = 120\n"                       // 17
    "    Top = 10\n"                         // 18
    "    Width = 80\n"                       // 19
    "    Height = 21\n"                      // 20
    "    Hint = 'not shown'\n"               // 21
    "    TabOrder = 1\n"                     // 22
    "    Text = 'x'\n"                       // 23
    "  end\n"                                // 24
    "  object Button1: TButton\n"            // 25
    "    Left = 120\n"                       // 26
    "    Top = 40\n"                         // 27
    "    Width = 80\n"                       // 28
    "    Height = 25\n"                      // 29
    "    Hint = 'shown'\n"                   // 30
    "    ShowHint = True\n"                  // 31
    "    Caption = 'Go'\n"                   // 32
    "    TabOrder = 0\n"                     // 33
    "    OnClick = Button1Click\n"           // 34
    "  end\n"                                // 35
    "  object ProgressBar1: TProgressBar\n"  // 36
    "    Left = 10\n"                        // 37
    "    Top = 100\n"                        // 38
    "    Width = 200\n"                      // 39
    "    Height = 20\n"                      // 40
    "    TabOrder = 2\n"                     // 41
    "  end\n"                                // 42
    "end\n";                                 // 43

TestForm::TestForm() : TestForm(standardLayout) {}

TestForm::TestForm(std::string_view layout) {
    vcl::Published<TestForm> published(*this, "TTestForm");
    published.field("Image1", &TestForm::Image1)
        .field("Edit1", &TestForm::Edit1)
        .field("Button1", &TestForm::Button1)
        .field("ProgressBar1", &TestForm::ProgressBar1)
        .handler("Button1Click", &TestForm::Button1Click)
        .handler("Image1MouseDown", &TestForm::Image1MouseDown);
    LoadLayout(layout, "Test.layout", published);
}

void TestForm::Button1Click(vcl::TObject* Sender) {
    clicks.push_back(Sender);
    if (clickAction) {
        clickAction();
    }
}

void TestForm::Image1MouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) {
    mouseDowns.push_back({Sender, Button, Shift, X, Y});
    if (mouseDownAction) {
        mouseDownAction();
    }
}
