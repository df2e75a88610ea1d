// The Qt widget of a label: plain text at its top-left corner, always as large as that text in its font.
#pragma once

#include <QLabel>

namespace vcl {

class LabelWidget final : public QLabel {
public:
    explicit LabelWidget(QWidget& parent);

    // The width of the text's characters and the height of the font's lines, as the label sizes itself.
    void fitToText();

protected:
    void changeEvent(QEvent* event) override;
};

}  // namespace vcl
