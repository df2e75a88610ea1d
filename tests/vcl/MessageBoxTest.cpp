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
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>
#include <string>

#include "TestForm.h"
#include "VclTestMain.h"
#include "vcl/ErrorMessageBox.h"

namespace {

const std::string shortMessage = "'abc' is not a valid floating point value.";

// Shows the real box with the text and runs `look` on it once it is up, then closes it.
void withTheBox(const std::function<void(QMessageBox&)>& look, const std::string& text = shortMessage) {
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
    vcl::TApplication::messageBox("Зельдавин", text);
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

// Black pixels: the text's, drawn without smoothing in the window's bitmap font.
[[nodiscard]] int inkIn(const QImage& image) {
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ink += qGray(image.pixel(x, y)) < 64 ? 1 : 0;
        }
    }
    return ink;
}

// The ink of the text's characters, each drawn on its own: what the screen shows of the text wherever its lines break,
// if none of it is lost.
[[nodiscard]] int inkOfCharacters(const QString& text, const QFont& font) {
    const QFontMetrics metrics(font);
    int ink = 0;
    for (const QChar character : text) {
        QImage glyph(4 * metrics.height(), 2 * metrics.height(), QImage::Format_RGB32);
        glyph.fill(Qt::white);
        QPainter painter(&glyph);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(metrics.height(), metrics.ascent() + metrics.height() / 2), QString(character));
        painter.end();
        ink += inkIn(glyph);
    }
    return ink;
}

// What the screen shows in the box where its text is, the box's own edges cutting it off.
[[nodiscard]] QImage textOnScreen(QMessageBox& box, QRect& boxOnScreen) {
    QCoreApplication::processEvents();
    const auto* text = box.findChild<QLabel*>("errorText");
    if (text == nullptr || !text->isVisible()) {
        return {};
    }
    boxOnScreen = QRect(box.mapToGlobal(QPoint(0, 0)), box.size());
    const QRect area = QRect(text->mapTo(&box, QPoint(0, 0)), text->size()).intersected(box.rect());
    return box.screen()
        ->grabWindow(box.winId(), area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Long messages of the Save action, as the rtl writes them.
[[nodiscard]] std::string cannotCreate(const std::string& name, const std::string& reason) {
    return "Cannot create file \"" + name + "\". " + reason;
}
[[nodiscard]] std::string deepPath() {
    std::string path = "/home/user";
    for (int level = 0; level < 12; ++level) {
        path += "/" + std::string(60, static_cast<char>('a' + level));
    }
    return path + "/Имя рисунка.JPG";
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
        // The stop icon that the program's style draws itself, not one from the desktop's icon theme, at the size of
        // a message box's icon (Qt 6.8's standardPixmap() gives the small size, Qt 6.4's gave this one).
        const QStyle& programsStyle = *QApplication::style();
        const int iconSize = programsStyle.pixelMetric(QStyle::PM_MessageBoxIconSize);
        const QImage stop = programsStyle.standardIcon(QStyle::SP_MessageBoxCritical)
                                .pixmap(iconSize, iconSize)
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

    void showsTheWholeText_data() {
        QTest::addColumn<QString>("message");
        QTest::newRow("short") << QString::fromStdString(shortMessage);
        QTest::newRow("a name of 300 letters") << QString::fromStdString(
            cannotCreate("/tmp/work/" + std::string(300, 'a') + ".JPG", "File name too long"));
        QTest::newRow("a name of 150 Cyrillic letters") << QString::fromStdString(
            cannotCreate("/tmp/" + QString(150, QChar(0x0416)).toStdString() + ".JPG", "File name too long"));
        QTest::newRow("a deep path of long names")
            << QString::fromStdString(cannotCreate(deepPath(), "No such file or directory"));
        QTest::newRow("a bound of 2000 digits")
            << QString::fromStdString("'" + std::string(2000, '7') + "' is not a valid floating point value.");
        QTest::newRow("lines") << "first line\nsecond line\n\nafter an empty line.";
    }

    // However long its words, the box wraps them so that every character shows within it, and the box within the
    // screen.
    void showsTheWholeText() {
        QFETCH(QString, message);
        QImage shown;
        QRect boxOnScreen;
        QRect screen;
        QFont font;
        withTheBox(
            [&](QMessageBox& box) {
                shown = textOnScreen(box, boxOnScreen);
                screen = box.screen()->availableGeometry();
                font = box.font();
                QCOMPARE(box.text(), message);
            },
            message.toStdString());
        QVERIFY(!shown.isNull());
        QVERIFY2(screen.contains(boxOnScreen), qPrintable(QString("the box reaches beyond the screen: %1, %2 %3 x %4")
                                                              .arg(boxOnScreen.x())
                                                              .arg(boxOnScreen.y())
                                                              .arg(boxOnScreen.width())
                                                              .arg(boxOnScreen.height())));
        QCOMPARE(inkIn(shown), inkOfCharacters(message, font));
    }

    // A text too long for the screen keeps its start and its end, the reason, around an ellipsis, all of it on the
    // screen.
    void cutsATextTooLongForTheScreenInTheMiddle() {
        const std::string reason = "' is not a valid floating point value.";
        const QString message = QString::fromStdString("'-1" + std::string(1 << 20, '7') + "9" + reason);
        QImage shown;
        QRect boxOnScreen;
        QRect screen;
        QFont font;
        QString shownText;
        withTheBox(
            [&](QMessageBox& box) {
                shown = textOnScreen(box, boxOnScreen);
                screen = box.screen()->availableGeometry();
                font = box.font();
                const auto* text = dynamic_cast<const vcl::ErrorMessageText*>(box.findChild<QLabel*>("errorText"));
                shownText = text != nullptr ? text->shownText() : QString();
                QCOMPARE(box.text(), message);
            },
            message.toStdString());
        QVERIFY(screen.contains(boxOnScreen));
        const qsizetype cut = shownText.indexOf(QChar(0x2026));
        QVERIFY2(cut > 100, qPrintable("no ellipsis after the start: " + shownText.left(200)));
        QCOMPARE(shownText.left(cut), message.left(cut));
        const QString end = shownText.mid(cut + 1);
        QVERIFY2(end.endsWith(QString::fromStdString("79" + reason)), qPrintable(end));
        QVERIFY(message.endsWith(end));
        QCOMPARE(inkIn(shown), inkOfCharacters(shownText, font));
    }

private:
    // Forms made by the application live as long as it does.
    static inline TestForm* mainForm_ = nullptr;
};

int main(int argc, char** argv) {
    return runVclTests<MessageBoxTest>(argc, argv);
}

#include "MessageBoxTest.moc"
