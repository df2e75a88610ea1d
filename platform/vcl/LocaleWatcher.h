// Watches the Qt application for a change of the system's locale.
#pragma once

#include <QObject>
#include <functional>

namespace vcl {

class LocaleWatcher final : public QObject {
public:
    explicit LocaleWatcher(std::function<void()> onChange);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> onChange_;
};

}  // namespace vcl
