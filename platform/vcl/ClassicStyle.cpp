// The classic look over Qt's Windows style.
#include "vcl/ClassicStyle.h"

#include <QColor>
#include <QPainter>
#include <QPalette>
#include <QStyleOption>

namespace vcl {
namespace {

// The system colours of the classic scheme, by the names of their roles there.
const QColor buttonFace(192, 192, 192);
const QColor buttonHighlight(255, 255, 255);
const QColor buttonLight(192, 192, 192);
const QColor buttonShadow(128, 128, 128);
const QColor buttonDarkShadow(0, 0, 0);
const QColor windowColor(255, 255, 255);
const QColor windowText(0, 0, 0);
const QColor grayText(128, 128, 128);
const QColor highlight(0, 0, 128);
const QColor highlightText(255, 255, 255);
const QColor infoWindow(255, 255, 225);
const QColor infoText(0, 0, 0);

// Qt's Windows style takes the window colour for the face colour in places; a form of another colour must not show
// through a field's inner edge or a progress bar's trough.
void faceAsWindow(QPalette& palette) {
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
}

}  // namespace

ClassicStyle::ClassicStyle() : QProxyStyle(QStringLiteral("Windows")) {}

QPalette ClassicStyle::standardPalette() const {
    // The face colour is the window colour too: forms and dialogs are grey unless they choose otherwise.
    QPalette palette(windowText, buttonFace, buttonHighlight, buttonShadow, buttonShadow, windowText, buttonHighlight,
                     windowColor, buttonFace);
    palette.setColor(QPalette::Midlight, buttonLight);
    palette.setColor(QPalette::Shadow, buttonDarkShadow);
    palette.setColor(QPalette::ButtonText, windowText);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, highlightText);
    palette.setColor(QPalette::ToolTipBase, infoWindow);
    palette.setColor(QPalette::ToolTipText, infoText);
    palette.setColor(QPalette::PlaceholderText, grayText);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, grayText);
    }
    return palette;
}

void ClassicStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
    if (element == PE_FrameDefaultButton) {
        // The dark line around the whole button; Qt's Windows style stops it a pixel short at the right and bottom.
        const QRect r = option->rect;
        const QColor color = option->palette.color(QPalette::Shadow);
        painter->fillRect(QRect(r.left(), r.top(), r.width(), 1), color);
        painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), color);
        painter->fillRect(QRect(r.left(), r.top(), 1, r.height()), color);
        painter->fillRect(QRect(r.right(), r.top(), 1, r.height()), color);
        return;
    }
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    if ((element == PE_PanelLineEdit || element == PE_FrameLineEdit) && frame != nullptr) {
        QStyleOptionFrame field = *frame;
        faceAsWindow(field.palette);
        QProxyStyle::drawPrimitive(element, &field, painter, widget);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void ClassicStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
    const auto* progressBar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
    if (element == CE_ProgressBarGroove && progressBar != nullptr) {
        QStyleOptionProgressBar trough = *progressBar;
        faceAsWindow(trough.palette);
        QProxyStyle::drawControl(element, &trough, painter, widget);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

}  // namespace vcl
