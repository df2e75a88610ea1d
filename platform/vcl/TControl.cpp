// Names, geometry, hints and cursors of a control, kept in its Qt widget.
#include "vcl/TControl.h"

#include <QAccessible>
#include <QTextBoundaryFinder>
#include <QWidget>
#include <utility>

#include "vcl/PropertyValue.h"
#include "vcl/TCursor.h"

namespace vcl {
namespace {

[[nodiscard]] TCursor cursorNamed(const PropertyValue& value) {
    const std::string& name = value.identifier();
    if (name == "crDefault") {
        return crDefault;
    }
    if (name == "crHandPoint") {
        return crHandPoint;
    }
    if (name == "crNoDrop") {
        return crNoDrop;
    }
    value.failValue();
}

void applyCursor(QWidget& widget, TCursor cursor) {
    switch (cursor) {
    case crDefault:
        widget.unsetCursor();
        break;
    case crHandPoint:
        widget.setCursor(Qt::PointingHandCursor);
        break;
    case crNoDrop:
        widget.setCursor(Qt::ForbiddenCursor);
        break;
    }
}

// A name says less than a hint: the first sentence, without its full stop.
[[nodiscard]] QString firstSentence(const QString& text) {
    QTextBoundaryFinder sentences(QTextBoundaryFinder::Sentence, text);
    QString sentence = text.left(sentences.toNextBoundary()).trimmed();
    if (sentence.endsWith(u'.')) {
        sentence.chop(1);
    }
    return sentence;
}

}  // namespace

TControl::TControl(QWidget& child) : widget_(child) {
    Q_ASSERT(child.parentWidget() != nullptr);
}

TControl::TControl(std::unique_ptr<QWidget> window) : window_(std::move(window)), widget_(*window_) {
    Q_ASSERT(widget_.parentWidget() == nullptr);
}

TControl::~TControl() = default;

int TControl::Width() const {
    return widget_.width();
}

int TControl::Height() const {
    return widget_.height();
}

void TControl::announce([[maybe_unused]] const std::string& message) const {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(&widget_, QString::fromStdString(message));
    QAccessible::updateAccessibility(&event);
#endif
}

void TControl::setName(std::string name) {
    name_ = std::move(name);
    widget_.setObjectName(QString::fromStdString(name_));
}

bool TControl::setProperty(const PropertyValue& value) {
    const std::string& name = value.name();
    if (name == "Left") {
        widget_.move(value.integer(), widget_.y());
    } else if (name == "Top") {
        widget_.move(widget_.x(), value.integer());
    } else if (name == "Width") {
        widget_.resize(value.integer(), widget_.height());
    } else if (name == "Height") {
        widget_.resize(widget_.width(), value.integer());
    } else if (name == "Hint") {
        hint_ = value.string();
        applyHint();
    } else if (name == "ShowHint") {
        showHint_ = value.boolean();
        applyHint();
    } else if (name == "ParentShowHint") {
        // Our forms never show hints themselves, so taking the form's setting turns them off.
        if (value.boolean()) {
            showHint_ = false;
            applyHint();
        }
    } else if (name == "Cursor") {
        applyCursor(widget_, cursorNamed(value));
    } else {
        return false;
    }
    return true;
}

void TControl::loaded() {
    // What a screen reader calls a control that no caption or label names: its hint.
    if (hint_.empty()) {
        return;
    }
    const QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget_);
    if (accessible != nullptr && accessible->text(QAccessible::Name).isEmpty()) {
        widget_.setAccessibleName(firstSentence(QString::fromStdString(hint_)));
    }
}

void TControl::applyHint() {
    widget_.setToolTip(showHint_ ? QString::fromStdString(hint_) : QString());
}

}  // namespace vcl
