// The main window's published names and its handlers.
#include "ui/Unit1.h"

#include <string>

#include "engine/BitmapSurface.h"
#include "engine/ClickZoom.h"
#include "engine/Renderer.h"
#include "engine/ViewWindow.h"
#include "rtl/BmpWriter.h"
#include "rtl/FileStream.h"
#include "ui/ProgressBarIndicator.h"
#include "vcl/Published.h"
#include "vcl/TBitBtn.h"
#include "vcl/TButton.h"
#include "vcl/TEdit.h"
#include "vcl/TImage.h"
#include "vcl/TLabel.h"
#include "vcl/TProgressBar.h"

TForm1* Form1 = nullptr;

namespace {

[[nodiscard]] engine::MouseButton engineButton(vcl::TMouseButton button) {
    switch (button) {
    case vcl::mbLeft:
        return engine::MouseButton::left;
    case vcl::mbRight:
        return engine::MouseButton::right;
    case vcl::mbMiddle:
        return engine::MouseButton::middle;
    }
    return engine::MouseButton::middle;
}

[[nodiscard]] engine::BoundTexts boundTexts(const TForm1& form) {
    return {form.Edit1->Text(), form.Edit2->Text(), form.Edit3->Text(), form.Edit4->Text()};
}

}  // namespace

TForm1::TForm1() {
    vcl::Published<TForm1> published(*this, "TForm1");
    published.field("Button1", &TForm1::Button1)
        .field("Edit1", &TForm1::Edit1)
        .field("Edit2", &TForm1::Edit2)
        .field("Edit3", &TForm1::Edit3)
        .field("Edit4", &TForm1::Edit4)
        .field("Label1", &TForm1::Label1)
        .field("Label2", &TForm1::Label2)
        .field("Label3", &TForm1::Label3)
        .field("Label4", &TForm1::Label4)
        .field("ProgressBar1", &TForm1::ProgressBar1)
        .field("Image1", &TForm1::Image1)
        .field("BitBtn1", &TForm1::BitBtn1)
        .field("Edit5", &TForm1::Edit5)
        .field("Button2", &TForm1::Button2)
        .handler("Button1Click", &TForm1::Button1Click)
        .handler("Image1MouseDown", &TForm1::Image1MouseDown)
        .handler("BitBtn1Click", &TForm1::BitBtn1Click)
        .handler("Button2Click", &TForm1::Button2Click);
    ReadLayout("Unit1.layout", published);
}

void TForm1::Button1Click(vcl::TObject* /*Sender*/) {
    // The texts are read before the canvas is touched, so a bad text leaves the image without a picture.
    const engine::ViewWindow view = engine::readViewWindow(boundTexts(*this));
    engine::BitmapSurface surface(Image1->Canvas());
    ProgressBarIndicator progress(*ProgressBar1);
    engine::drawView(view, surface, progress, renderSettings);
    Image1->Invalidate();
    // The bar fills in a fraction of a second; a reader hears that the drawing is done.
    announce("Рисунок готов");
}

void TForm1::Image1MouseDown(vcl::TObject* /*Sender*/, vcl::TMouseButton Button, vcl::TShiftState /*Shift*/, int X,
                             int Y) {
    const engine::BoundTexts texts =
        engine::zoomView(boundTexts(*this), engineButton(Button), X, Y, Image1->Width(), Image1->Height());
    Edit1->SetText(texts[0]);
    Edit2->SetText(texts[1]);
    Edit3->SetText(texts[2]);
    Edit4->SetText(texts[3]);
    Button1->Click();
}

void TForm1::BitBtn1Click(vcl::TObject* /*Sender*/) {
    const std::string name = Edit5->Text() + ".JPG";
    const rtl::Bitmap* bitmap = Image1->Picture().Graphic();
    if (bitmap == nullptr) {
        return;
    }
    // A reader hears whether the file was written; the error box then says why not.
    try {
        rtl::FileStream stream(name);
        rtl::writeBmp(*bitmap, stream);
        stream.commit();
    } catch (...) {
        announce("Рисунок не сохранён");
        throw;
    }
    announce("Рисунок сохранён: " + name);
}

void TForm1::Button2Click(vcl::TObject* /*Sender*/) {
    Close();
}
