// Qt reports a locale change to the application object; widgets get their own copies, which we skip.
#include "vcl/LocaleWatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <utility>

namespace vcl {

LocaleWatcher::LocaleWatcher(std::function<void()> onChange) : onChange_(std::move(onChange)) {}

bool LocaleWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance()) {
        onChange_();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vcl
