// The application's style: Qt's Windows style (plain dialog buttons, dotted focus) with the classic system colours.
#pragma once

#include <QProxyStyle>

namespace vcl {

class ClassicStyle final : public QProxyStyle {
public:
    ClassicStyle();

    // The classic "Windows Standard" colour scheme.
    [[nodiscard]] QPalette standardPalette() const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

}  // namespace vcl
