// The Qt window of a form: tells the form when it closes.
#pragma once

#include <QWidget>
#include <functional>

namespace vcl {

class FormWidget final : public QWidget {
public:
    explicit FormWidget(std::function<void()> onClose);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void()> onClose_;
};

}  // namespace vcl
