// The application's style: Qt's Windows style with the classic system colours and plain dialog buttons.
#pragma once

#include <QProxyStyle>

namespace vcl {

class ClassicStyle final : public QProxyStyle {
public:
    ClassicStyle();

    // The classic "Windows Standard" colour scheme.
    [[nodiscard]] QPalette standardPalette() const override;
    [[nodiscard]] int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                                QStyleHintReturn* returnData = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

}  // namespace vcl
