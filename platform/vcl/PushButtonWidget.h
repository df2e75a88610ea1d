// The Qt widget of a push button: Enter presses it while it has the focus, and it then shows a default button's frame.
#pragma once

#include <QPushButton>

namespace vcl {

class PushButtonWidget final : public QPushButton {
public:
    explicit PushButtonWidget(QWidget& parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vcl
