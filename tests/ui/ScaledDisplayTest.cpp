// Tests of the main window on a display scaled by two (QT_SCALE_FACTOR=2): presses on each device pixel of a picture
// pixel, and the picture on the screen as crisp blocks of two by two.
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <string>
#include <vector>

#include "MainWindowTest.h"
#include "VclTestMain.h"
#include "rtl/Bitmap.h"
#include "ui/Unit1.h"
#include "vcl/TButton.h"
#include "vcl/TEdit.h"
#include "vcl/TImage.h"
#include "vcl/TLabel.h"

namespace {

constexpr int scale = 2;

[[nodiscard]] QColor colorOf(rtl::Color color) {
    return {static_cast<int>(color & 0xFFU), static_cast<int>((color >> 8U) & 0xFFU),
            static_cast<int>((color >> 16U) & 0xFFU)};
}

}  // namespace

class ScaledDisplayTest : public MainWindowTest {
    Q_OBJECT

private slots:
    void theDisplayIsScaled() {
        QCOMPARE(form().widget().devicePixelRatioF(), qreal{scale});
        QCOMPARE(form().widget().size(), QSize(643, 589));
    }

    void theTextsAreInAScalableFaceThatFits() {
        // A bitmap face has no strike for two device pixels per pixel: its letters would show small and spaced out.
        for (const QWidget* widget : {&form().Label1->widget(), &form().Label4->widget(), &form().Edit1->widget(),
                                      &form().Button1->widget(), &form().Edit5->widget()}) {
            const QString family = QFontInfo(widget->font()).family();
            QVERIFY2(QFontDatabase::isSmoothlyScalable(family), qPrintable(widget->objectName() + ": " + family));
        }
        const QWidget& label = form().Label4->widget();
        QVERIFY(label.width() >= QFontMetrics(label.font()).horizontalAdvance(QStringLiteral("Q max")));
    }

    void everyDevicePixelOfAPicturePixelGivesItsTexts_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("pixel");
        QTest::addColumn<QPoint>("devicePixel");
        QTest::addColumn<QStringList>("texts");
        // The zoom of the description at the picture pixel, from the initial view -1,5 .. 0,5 by -1 .. 1.
        struct Row {
            const char* name;
            Qt::MouseButton button;
            QPoint pixel;
            QStringList texts;
        };
        const std::vector<Row> rows = {
            {"left in the middle", Qt::LeftButton, {250, 250}, {"-0,75", "-0,25", "-0,25", "0,25"}},
            {"right in the middle", Qt::RightButton, {250, 250}, {"-2,5", "1,5", "-2", "2"}},
            {"left at the top left", Qt::LeftButton, {0, 0}, {"-1,75", "-1,25", "-1,25", "-0,75"}},
            {"left at the bottom right", Qt::LeftButton, {499, 499}, {"0,246", "0,746", "0,746", "1,246"}},
        };
        for (const Row& row : rows) {
            for (const QPoint devicePixel : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)}) {
                QTest::addRow("%s, device pixel %d,%d", row.name, devicePixel.x(), devicePixel.y())
                    << row.button << row.pixel << devicePixel << row.texts;
            }
        }
    }

    void everyDevicePixelOfAPicturePixelGivesItsTexts() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, pixel);
        QFETCH(QPoint, devicePixel);
        QFETCH(QStringList, texts);
        QWidget& image = form().Image1->widget();
        // A press at a whole device pixel: the logical position is the picture pixel plus a half for the second
        // device pixel of each direction.
        const QPointF inImage = QPointF(pixel) + QPointF(devicePixel) / scale;
        press(image.mapTo(&form().widget(), QPoint()) + inImage, button);
        QVERIFY(boxes().empty());
        QCOMPARE(
            QStringList({QString::fromStdString(form().Edit1->Text()), QString::fromStdString(form().Edit2->Text()),
                         QString::fromStdString(form().Edit3->Text()), QString::fromStdString(form().Edit4->Text())}),
            texts);
    }

    void aPressOnADevicePixelBesideThePictureDoesNothing_data() {
        QTest::addColumn<QPointF>("inWindow");
        // The device pixels just outside the picture, which spans 8 to 508 in the window.
        QTest::newRow("left") << QPointF(7.5, 258);
        QTest::newRow("top") << QPointF(258, 7.5);
        QTest::newRow("right") << QPointF(508, 258);
        QTest::newRow("bottom") << QPointF(258, 508);
    }

    void aPressOnADevicePixelBesideThePictureDoesNothing() {
        QFETCH(QPointF, inWindow);
        press(inWindow, Qt::LeftButton);
        QVERIFY(boxes().empty());
        QCOMPARE(form().Edit1->Text(), std::string("-1,5"));
        QCOMPARE(form().Edit4->Text(), std::string("1"));
        QVERIFY(form().Image1->Picture().Graphic() == nullptr);
    }

    void thePictureShowsAsBlocksOfTwoByTwo() {
        QTest::mouseClick(&form().Button1->widget(), Qt::LeftButton);
        const rtl::Bitmap* picture = form().Image1->Picture().Graphic();
        QVERIFY(picture != nullptr);
        QCOMPARE(picture->width(), 500);
        QCOMPARE(picture->height(), 500);
        // Each picture pixel a block of two by two device pixels.
        QImage blocks(picture->width() * scale, picture->height() * scale, QImage::Format_RGB32);
        for (int y = 0; y < blocks.height(); ++y) {
            for (int x = 0; x < blocks.width(); ++x) {
                blocks.setPixelColor(x, y, colorOf(picture->pixel(x / scale, y / scale)));
            }
        }
        // Qt 6.4's offscreen screen hands back only the first 643 x 589 device pixels of the window, its top left:
        // the picture's part of them.
        const auto showsTheBlocks = [&blocks](const QImage& shown) { return shown == blocks.copy(shown.rect()); };
        const QImage shown = onScreen(form().Image1->widget(), showsTheBlocks);
        QCOMPARE(shown.devicePixelRatio(), qreal{scale});
        QVERIFY(shown.width() >= 250 * scale && shown.height() >= 250 * scale);
        QVERIFY2(showsTheBlocks(shown), qPrintable(firstDifference(shown, blocks.copy(shown.rect()))));
    }

private:
    // A press and release at a logical position of the window, as the window system delivers it; each far enough
    // from the last in time that none makes a double click.
    void press(QPointF atInWindow, Qt::MouseButton button) {
        QWindow* window = form().widget().windowHandle();
        const QPointF global = window->mapToGlobal(atInWindow.toPoint()) + (atInWindow - atInWindow.toPoint());
        timestamp_ += 10000;
        qt_handleMouseEvent(window, atInWindow, global, button, button, QEvent::MouseButtonPress, Qt::NoModifier,
                            timestamp_);
        qt_handleMouseEvent(window, atInWindow, global, Qt::NoButton, button, QEvent::MouseButtonRelease,
                            Qt::NoModifier, timestamp_ + 1);
    }

    int timestamp_ = 0;
};

int main(int argc, char** argv) {
    return runVclTests<ScaledDisplayTest>(argc, argv);
}

#include "ScaledDisplayTest.moc"
