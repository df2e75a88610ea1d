// What the Qt tests of window code share: their main, the error boxes they record, the loop's end, the events they
// watch, the locale, the screen.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "vcl/TApplication.h"
#include "vcl/TForm.h"

// The main of a Qt test of window code: the toolkit's application object first, then the test class.
template <class Test>
int runVclTests(int argc, char** argv) {
    vcl::TApplication application;
    vcl::Application->Initialize();
    vcl::Application->SetTitle("Зельдавин");
    Test test;
    return QTest::qExec(&test, argc, argv);
}

// Records the error boxes that the application shows, in place of the real box, for as long as it lives.
class RecordedErrorBoxes {
public:
    struct Box {
        std::string caption;
        std::string text;
    };

    RecordedErrorBoxes() {
        vcl::Application->setErrorBox([this](const std::string& caption, const std::string& text) {
            boxes_.push_back({caption, text});
        });
    }
    ~RecordedErrorBoxes() { vcl::Application->setErrorBox(&vcl::TApplication::messageBox); }
    RecordedErrorBoxes(const RecordedErrorBoxes&) = delete;
    RecordedErrorBoxes& operator=(const RecordedErrorBoxes&) = delete;

    [[nodiscard]] const std::vector<Box>& boxes() const noexcept { return boxes_; }
    // The text of each box, in order.
    [[nodiscard]] std::vector<std::string> texts() const {
        std::vector<std::string> texts;
        for (const Box& box : boxes_) {
            texts.push_back(box.text);
        }
        return texts;
    }

private:
    std::vector<Box> boxes_;
};

// Calls back at every event of one type that reaches a widget, before the widget handles it, for as long as it lives.
class EventWatch final : public QObject {
public:
    EventWatch(QWidget& widget, QEvent::Type type, std::function<void()> onEvent)
        : widget_(widget), type_(type), onEvent_(std::move(onEvent)) {
        widget_.installEventFilter(this);
    }
    ~EventWatch() override { widget_.removeEventFilter(this); }
    EventWatch(const EventWatch&) = delete;
    EventWatch& operator=(const EventWatch&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &widget_ && event->type() == type_) {
            onEvent_();
        }
        return false;
    }

private:
    QWidget& widget_;
    QEvent::Type type_;
    std::function<void()> onEvent_;
};

// The decimal separator of the locale the test runs under, as the test's set-up states it
// (EXPECTED_DECIMAL_SEPARATOR), not as the code under test finds it.
[[nodiscard]] inline QString expectedDecimalSeparator() {
    return qEnvironmentVariable("EXPECTED_DECIMAL_SEPARATOR");
}

// What reached the screen in the widget's place: the screen's copy of its window, cut to the widget, in the screen's
// device pixels. (QWidget::grab would paint the widget afresh, whatever it showed.) The loop paints what was
// scheduled in its own time, so it runs and the screen is read again until `shows` holds of what the screen shows,
// for five seconds at most; the last reading either way.
[[nodiscard]] inline QImage onScreen(QWidget& widget, const std::function<bool(const QImage&)>& shows) {
    QWidget& window = *widget.window();
    const QRect place(widget.mapTo(&window, QPoint(0, 0)), widget.size());
    const QDeadlineTimer deadline(5000);
    for (;;) {
        QCoreApplication::processEvents();
        const QPixmap screen = window.screen()->grabWindow(window.winId());
        const qreal ratio = screen.devicePixelRatio();
        const QRect devicePlace =
            QRect(place.topLeft() * ratio, place.size() * ratio).intersected(QRect(QPoint(0, 0), screen.size()));
        QImage shown = screen.toImage().convertToFormat(QImage::Format_RGB32).copy(devicePlace);
        if (shows(shown) || deadline.hasExpired()) {
            return shown;
        }
        QTest::qWait(10);
    }
}

// The first pixel where an image differs from the one expected, as a message; empty where they are the same.
[[nodiscard]] inline QString firstDifference(const QImage& shown, const QImage& expected) {
    if (shown.size() != expected.size()) {
        return QString("%1 x %2 pixels shown, not %3 x %4")
            .arg(shown.width())
            .arg(shown.height())
            .arg(expected.width())
            .arg(expected.height());
    }
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixelColor(x, y) != expected.pixelColor(x, y)) {
                return QString("pixel %1, %2 shows %3, not %4")
                    .arg(x)
                    .arg(y)
                    .arg(shown.pixelColor(x, y).name(), expected.pixelColor(x, y).name());
            }
        }
    }
    return {};
}

// Shows the main form, closes it once the loop runs, by its close box or else by a click on `button`, and
// runs the loop; false when the loop did not end by itself within ten seconds.
[[nodiscard]] inline bool loopEndsWhenTheMainFormCloses(vcl::TForm& mainForm, QWidget* button) {
    QTimer::singleShot(0, [&mainForm, button] {
        if (!QTest::qWaitForWindowExposed(&mainForm.widget())) {
            return;
        }
        if (button == nullptr) {
            mainForm.widget().windowHandle()->close();
        } else {
            QTest::mouseClick(button, Qt::LeftButton);
        }
    });
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&timedOut] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    guard.start(10000);
    vcl::Application->Run();
    return !timedOut && !mainForm.widget().isVisible();
}
