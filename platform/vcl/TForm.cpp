// The form's window, its properties from the layout, its tab order and its closing.
#include "vcl/TForm.h"

#include <QFile>
#include <QFileInfo>
#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "rtl/Exception.h"
#include "vcl/FormWidget.h"
#include "vcl/LayoutBuilder.h"
#include "vcl/LayoutParser.h"
#include "vcl/PropertyValue.h"
#include "vcl/TApplication.h"
#include "vcl/TWinControl.h"
#include "vcl/X11WindowHints.h"

namespace vcl {
namespace {

[[nodiscard]] QColor colorNamed(const PropertyValue& value) {
    if (value.identifier() == "clSkyBlue") {
        return {166, 202, 240};
    }
    value.failValue();
}

}  // namespace

TForm::TForm() : TControl(std::make_unique<FormWidget>([this] { closed(); })) {}

TForm::~TForm() = default;

void TForm::Show() {
    QWidget& window = widget();
    x11::writeLegacyNames(window);
    if (borderStyle_ == BorderStyle::toolWindow) {
        x11::writeToolWindowHints(window);
    }
    window.show();
}

void TForm::Close() {
    widget().close();
}

void TForm::closed() {
    if (Application != nullptr && Application->MainForm() == this) {
        Application->Terminate();
    }
}

TControl* TForm::FindComponent(const std::string& name) const {
    const auto found = std::find_if(controls_.begin(), controls_.end(),
                                    [&name](const auto& control) { return control->Name() == name; });
    return found == controls_.end() ? nullptr : found->get();
}

void TForm::addControl(std::unique_ptr<TControl> control) {
    controls_.push_back(std::move(control));
}

void TForm::ReadLayout(const std::string& resourcePath, PublishedTable& published) {
    const QString path = QString::fromStdString(resourcePath);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw rtl::Exception("Cannot read the layout " + resourcePath);
    }
    const QByteArray text = file.readAll();
    LoadLayout(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
               QFileInfo(path).fileName().toStdString(), published);
}

void TForm::LoadLayout(std::string_view text, const std::string& source, PublishedTable& published) {
    buildLayout(*this, parseLayout(text, source), published, source);
}

bool TForm::setProperty(const PropertyValue& value) {
    const std::string& name = value.name();
    QWidget& window = widget();
    if (name == "Left") {
        left_ = value.integer();
    } else if (name == "Top") {
        top_ = value.integer();
    } else if (name == "ClientWidth") {
        clientWidth_ = value.integer();
    } else if (name == "ClientHeight") {
        clientHeight_ = value.integer();
    } else if (name == "Caption") {
        window.setWindowTitle(QString::fromStdString(value.string()));
    } else if (name == "BorderStyle") {
        if (value.identifier() == "bsToolWindow") {
            borderStyle_ = BorderStyle::toolWindow;
        } else if (value.identifier() == "bsSizeable") {
            borderStyle_ = BorderStyle::sizeable;
        } else {
            value.failValue();
        }
    } else if (name == "Color") {
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, colorNamed(value));
        window.setPalette(palette);
    } else if (name.starts_with("Font.")) {
        return setFontProperty(value);
    } else {
        return TControl::setProperty(value);
    }
    return true;
}

bool TForm::setFontProperty(const PropertyValue& value) {
    const std::string& name = value.name();
    QWidget& window = widget();
    QFont font = window.font();
    if (name == "Font.Name") {
        font.setFamily(QString::fromStdString(value.string()));
    } else if (name == "Font.Height") {
        // A negative height is the characters' height in pixels, which is what Qt's pixel size means.
        const int height = value.integer();
        if (height == 0 || height == std::numeric_limits<int>::min()) {
            value.failValue();
        }
        font.setPixelSize(std::abs(height));
    } else if (name == "Font.Style") {
        font.setBold(false);
        font.setItalic(false);
        font.setUnderline(false);
        font.setStrikeOut(false);
        for (const std::string& style : value.set()) {
            if (style == "fsBold") {
                font.setBold(true);
            } else if (style == "fsItalic") {
                font.setItalic(true);
            } else if (style == "fsUnderline") {
                font.setUnderline(true);
            } else if (style == "fsStrikeOut") {
                font.setStrikeOut(true);
            } else {
                value.failValue();
            }
        }
    } else if (name == "Font.Color") {
        // The palette's text colour is the window text colour already.
        if (value.identifier() != "clWindowText") {
            value.failValue();
        }
    } else if (name == "Font.Charset") {
        // Qt picks glyphs by Unicode; the default character set is the only one we meet.
        if (value.identifier() != "DEFAULT_CHARSET") {
            value.failValue();
        }
    } else {
        return false;
    }
    window.setFont(font);
    return true;
}

void TForm::loaded() {
    QWidget& window = widget();
    if (borderStyle_ == BorderStyle::toolWindow) {
        // Fixed size with a close box only; a plain window rather than Qt::Tool, so that it keeps
        // its task bar entry and its closing ends the application.
        window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                              Qt::MSWindowsFixedSizeDialogHint);
        window.setFixedSize(clientWidth_, clientHeight_);
    } else {
        window.resize(clientWidth_, clientHeight_);
    }
    // For a window, move() places the outer frame.
    window.move(left_, top_);
    orderTabs();
}

void TForm::orderTabs() {
    std::vector<TWinControl*> stops;
    for (const auto& control : controls_) {
        auto* winControl = dynamic_cast<TWinControl*>(control.get());
        if (winControl != nullptr && winControl->TabStop()) {
            stops.push_back(winControl);
        }
    }
    // Controls without a tab order keep the order of creation behind the numbered ones.
    std::stable_sort(stops.begin(), stops.end(), [](const TWinControl* a, const TWinControl* b) {
        const auto key = [](const TWinControl* control) {
            return control->TabOrder() < 0 ? std::numeric_limits<int>::max() : control->TabOrder();
        };
        return key(a) < key(b);
    });
    for (std::size_t i = 1; i < stops.size(); ++i) {
        QWidget::setTabOrder(&stops[i - 1]->widget(), &stops[i]->widget());
    }
    // The first in the tab order has the focus when the window opens.
    if (!stops.empty()) {
        stops.front()->widget().setFocus();
    }
}

}  // namespace vcl
