// What the Qt tests of window code share: their main, the error boxes they record, the loop's end, the locale.
#pragma once

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <string>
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

// The decimal separator of the locale the test runs under, as the test's set-up states it
// (EXPECTED_DECIMAL_SEPARATOR), not as the code under test finds it.
[[nodiscard]] inline QString expectedDecimalSeparator() {
    return qEnvironmentVariable("EXPECTED_DECIMAL_SEPARATOR");
}

// What reached the screen in the widget's place, once the loop has painted what was scheduled: the screen's
// copy of the window, cut to the widget. (QWidget::grab would paint the widget afresh, whatever it showed.)
[[nodiscard]] inline QImage onScreen(QWidget& widget) {
    QTest::qWait(10);
    QWidget& window = *widget.window();
    const QImage shot = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    return shot.copy(QRect(widget.mapTo(&window, QPoint(0, 0)), widget.size()));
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
