// Tests of the real error box as each session shows it: a child of the main form, and in the program's own look even
// where the desktop would lend Qt its theme (run once offscreen and once in an X server as a GNOME session).
#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>

#include "TestForm.h"
#include "VclTestMain.h"

namespace {

// Shows the real box and runs `look` on it once it is up, then closes it.
void withTheBox(const std::function<void(QMessageBox&)>& look) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QWidget* modal = nullptr;
        // The box is up once it is the modal widget and has been exposed on the screen.
        const bool shown = QTest::qWaitFor(
            [&modal] {
                modal = QApplication::activeModalWidget();
                return modal != nullptr && modal->windowHandle() != nullptr && modal->windowHandle()->isExposed();
            },
            5000);
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (shown && box != nullptr) {
            seen = true;
            look(*box);
            box->done(QMessageBox::Ok);
        }
    });
    vcl::TApplication::messageBox("Зельдавин", "'abc' is not a valid floating point value.");
    QVERIFY2(seen, "no message box appeared");
}

// Where the screen's image of the icon's label differs first from the icon centred on the box's face, as a message:
// each opaque pixel of the icon as it is, the face through each clear one; empty where none differs.
[[nodiscard]] QString iconDifference(const QImage& labelOnScreen, const QImage& stopIcon) {
    const QPoint offset((labelOnScreen.width() - stopIcon.width()) / 2,
                        (labelOnScreen.height() - stopIcon.height()) / 2);
    const QColor face(192, 192, 192);
    for (int y = 0; y < stopIcon.height(); ++y) {
        for (int x = 0; x < stopIcon.width(); ++x) {
            const QColor drawn = stopIcon.pixelColor(x, y);
            if (drawn.alpha() != 255 && drawn.alpha() != 0) {
                continue;
            }
            const QColor expected = drawn.alpha() == 255 ? QColor(drawn.rgb()) : face;
            const QColor shown = labelOnScreen.pixelColor(offset + QPoint(x, y));
            if (shown != expected) {
                return QString("the icon shows %1 at %2, %3, not %4")
                    .arg(shown.name())
                    .arg(x)
                    .arg(y)
                    .arg(expected.name());
            }
        }
    }
    return {};
}

[[nodiscard]] bool inGnomeSession() {
    return qgetenv("XDG_CURRENT_DESKTOP") == "GNOME";
}

}  // namespace

class MessageBoxTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        vcl::Application->CreateForm(mainForm_);
        if (inGnomeSession()) {
            QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
            // Without GTK's theme and its icons the desktop would have nothing to lend, and the test would prove
            // nothing.
            const QString theme = QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platformthemes/libqgtk3.so";
            QVERIFY2(QFileInfo::exists(theme), qPrintable(theme + " is missing: install qt6-gtk-platformtheme"));
            QVERIFY2(QFileInfo::exists("/usr/share/icons/Adwaita/index.theme"), "install adwaita-icon-theme");
        }
    }

    void theBoxIsAChildOfTheMainForm_data() {
        QTest::addColumn<bool>("mainFormShown");
        QTest::newRow("main form shown, another window active") << true;
        QTest::newRow("main form hidden") << false;
    }

    void theBoxIsAChildOfTheMainForm() {
        QFETCH(bool, mainFormShown);
        QWidget& main = mainForm_->widget();
        if (mainFormShown) {
            mainForm_->Show();
            QVERIFY(QTest::qWaitForWindowExposed(&main));
        } else {
            main.hide();
        }
        TestForm other;
        other.Show();
        other.widget().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other.widget()));
        QWidget* expected = mainFormShown ? &main : &other.widget();

        QWidget* parent = nullptr;
        QWindow* transientParent = nullptr;
        withTheBox([&](QMessageBox& box) {
            parent = box.parentWidget();
            transientParent = box.windowHandle()->transientParent();
        });
        QCOMPARE(parent, expected);
        QCOMPARE(transientParent, expected->windowHandle());
        main.hide();
    }

    void theBoxKeepsTheProgramsLook() {
        // The stop icon that the program's style draws itself, not one from the desktop's icon theme.
        const QImage stop = QApplication::style()
                                ->standardPixmap(QStyle::SP_MessageBoxCritical)
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!stop.isNull());
        QString buttonText;
        QString labelFamily;
        int labelHeight = 0;
        QString buttonFamily;
        const QStyle* style = nullptr;
        QImage iconShown;
        QImage iconOnScreen;
        withTheBox([&](QMessageBox& box) {
            style = box.style();
            const QAbstractButton* ok = box.button(QMessageBox::Ok);
            buttonText = ok != nullptr ? ok->text() : QString();
            buttonFamily = ok != nullptr ? QFontInfo(ok->font()).family() : QString();
            const auto* label = box.findChild<QLabel*>("qt_msgbox_label");
            if (label != nullptr) {
                labelFamily = QFontInfo(label->font()).family();
                labelHeight = QFontMetrics(label->font()).height();
            }
            auto* iconLabel = box.findChild<QLabel*>("qt_msgboxex_icon_label");
            if (iconLabel != nullptr) {
                iconShown = iconLabel->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
                // What reached the screen where the icon is: the box's face behind the icon's transparent parts.
                iconOnScreen = onScreen(*iconLabel,
                                        [&stop](const QImage& shown) { return iconDifference(shown, stop).isEmpty(); });
            }
        });
        QCOMPARE(style, QApplication::style());
        // Qt's own label; GNOME's theme names it "_OK", with a mnemonic.
        QCOMPARE(buttonText, QString("OK"));
        QCOMPARE(labelFamily, QString("MS Sans Serif"));
        QCOMPARE(labelHeight, 13);
        QCOMPARE(buttonFamily, QString("MS Sans Serif"));

        QCOMPARE(iconShown.size(), stop.size());
        QVERIFY(iconShown == stop);
        QVERIFY(!iconOnScreen.isNull());
        QVERIFY2(iconDifference(iconOnScreen, stop).isEmpty(), qPrintable(iconDifference(iconOnScreen, stop)));
    }

private:
    // Forms made by the application live as long as it does.
    static inline TestForm* mainForm_ = nullptr;
};

int main(int argc, char** argv) {
    return runVclTests<MessageBoxTest>(argc, argv);
}

#include "MessageBoxTest.moc"
