// The Qt window of a form: tells the form when it closes, and keeps a fixed size from being maximised.
#pragma once

#include <QWidget>
#include <functional>

namespace vcl {

class FormWidget final : public QWidget {
public:
    explicit FormWidget(std::function<void()> onClose);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::function<void()> onClose_;
};

}  // namespace vcl
