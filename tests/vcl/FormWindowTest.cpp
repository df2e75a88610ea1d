// Tests of a form's window as window systems treat it: a fixed size refuses to be maximised, a sizeable one does not;
// presses reach the picture only where it shows.
#include <QEvent>
#include <QTest>
#include <QWindow>
#include <cstddef>
#include <string>

#include "TestForm.h"
#include "VclTestMain.h"
#include "vcl/TImage.h"

namespace {

[[nodiscard]] std::string layoutWithBorder(const std::string& borderStyle) {
    std::string layout = TestForm::standardLayout;
    const std::string toolWindow = "bsToolWindow";
    layout.replace(layout.find(toolWindow), toolWindow.size(), borderStyle);
    return layout;
}

}  // namespace

class FormWindowTest : public QObject {
    Q_OBJECT

private slots:
    void onlyASizeableFormIsMaximised_data() {
        QTest::addColumn<QString>("borderStyle");
        QTest::addColumn<bool>("throughTheWindow");
        QTest::addColumn<bool>("maximised");
        // Qt's title bar on Wayland asks the window itself; a program asks the widget.
        QTest::newRow("tool window, by its title bar") << "bsToolWindow" << true << false;
        QTest::newRow("tool window, by the program") << "bsToolWindow" << false << false;
        QTest::newRow("sizeable, by its title bar") << "bsSizeable" << true << true;
        QTest::newRow("sizeable, by the program") << "bsSizeable" << false << true;
    }

    void onlyASizeableFormIsMaximised() {
        QFETCH(QString, borderStyle);
        QFETCH(bool, throughTheWindow);
        QFETCH(bool, maximised);
        TestForm form(layoutWithBorder(borderStyle.toStdString()));
        QWidget& window = form.widget();
        form.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int stateChanges = 0;
        const EventWatch watch(window, QEvent::WindowStateChange, [&stateChanges] { ++stateChanges; });
        if (throughTheWindow) {
            window.windowHandle()->setWindowStates(window.windowHandle()->windowStates() ^ Qt::WindowMaximized);
        } else {
            window.showMaximized();
        }
        // Until the request has reached the form, and the form and its window agree on what came of it.
        QVERIFY(QTest::qWaitFor([&] {
            return stateChanges > 0 &&
                   window.isMaximized() == window.windowHandle()->windowStates().testFlag(Qt::WindowMaximized);
        }));
        QCOMPARE(window.isMaximized(), maximised);
        QCOMPARE(window.windowHandle()->windowStates().testFlag(Qt::WindowMaximized), maximised);
        if (!maximised) {
            QCOMPARE(window.size(), QSize(300, 200));
        }
    }

    void onlyAShownEnabledPictureTakesPresses_data() {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<std::size_t>("presses");
        QTest::newRow("shown") << true << true << std::size_t{1};
        QTest::newRow("hidden") << false << true << std::size_t{0};
        QTest::newRow("disabled") << true << false << std::size_t{0};
    }

    void onlyAShownEnabledPictureTakesPresses() {
        QFETCH(bool, visible);
        QFETCH(bool, enabled);
        QFETCH(std::size_t, presses);
        TestForm form;
        QWidget& image = form.Image1->widget();
        image.setVisible(visible);
        image.setEnabled(enabled);
        form.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&form.widget()));
        // Where the picture lies in the window, as the window system delivers the press.
        QTest::mouseClick(form.widget().windowHandle(), Qt::LeftButton, {}, QPoint(10 + 40, 10 + 30));
        QCOMPARE(form.mouseDowns.size(), presses);
    }
};

int main(int argc, char** argv) {
    return runVclTests<FormWindowTest>(argc, argv);
}

#include "FormWindowTest.moc"
