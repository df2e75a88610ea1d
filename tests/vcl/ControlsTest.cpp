// Tests of the controls: mouse presses on the image, what it and the progress bar put on the screen.
#include <sys/resource.h>

#include <QImage>
#include <QPalette>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "TestForm.h"
#include "VclTestMain.h"
#include "rtl/Bitmap.h"
#include "vcl/TImage.h"
#include "vcl/TProgressBar.h"

Q_DECLARE_METATYPE(vcl::TMouseButton)

namespace {

struct Chunks {
    int edges = 0;
    int pixels = 0;
};

// Along a progress bar's middle row, from one share of its width to another (in percent, its frame's four pixels at
// each end left out): how often it turns between chunk and gap, and how many of its pixels are of a chunk.
[[nodiscard]] Chunks chunksAlong(const QImage& shown, const QColor& chunk, int fromPercent, int toPercent) {
    const int y = shown.height() / 2;
    Chunks found;
    for (int x = std::max(4, shown.width() * fromPercent / 100);
         x < std::min(shown.width() - 4, shown.width() * toPercent / 100); ++x) {
        const bool inChunk = shown.pixelColor(x, y) == chunk;
        found.edges += inChunk != (shown.pixelColor(x - 1, y) == chunk) ? 1 : 0;
        found.pixels += inChunk ? 1 : 0;
    }
    return found;
}

}  // namespace

class ControlsTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        form_ = std::make_unique<TestForm>();
        form_->Show();
        QVERIFY(QTest::qWaitForWindowExposed(&form_->widget()));
    }

    void cleanup() { form_.reset(); }

    void imageReportsEveryPress_data() {
        QTest::addColumn<Qt::MouseButton>("qtButton");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<bool>("doubleClick");
        QTest::addColumn<vcl::TMouseButton>("button");
        QTest::addColumn<QList<int>>("flags");
        QTest::newRow("left") << Qt::LeftButton << Qt::KeyboardModifiers() << QPoint(50, 40) << false << vcl::mbLeft
                              << QList<int>{vcl::ssLeft};
        QTest::newRow("right at the left edge") << Qt::RightButton << Qt::KeyboardModifiers() << QPoint(0, 1) << false
                                                << vcl::mbRight << QList<int>{vcl::ssRight};
        QTest::newRow("middle at the far corner") << Qt::MiddleButton << Qt::KeyboardModifiers() << QPoint(99, 79)
                                                  << false << vcl::mbMiddle << QList<int>{vcl::ssMiddle};
        QTest::newRow("with shift and control")
            << Qt::LeftButton << Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier) << QPoint(7, 8) << false
            << vcl::mbLeft << QList<int>{vcl::ssLeft, vcl::ssShift, vcl::ssCtrl};
        QTest::newRow("with alt") << Qt::RightButton << Qt::KeyboardModifiers(Qt::AltModifier) << QPoint(7, 8) << false
                                  << vcl::mbRight << QList<int>{vcl::ssRight, vcl::ssAlt};
        QTest::newRow("second press of a double click")
            << Qt::LeftButton << Qt::KeyboardModifiers() << QPoint(30, 20) << true << vcl::mbLeft
            << QList<int>{vcl::ssLeft, vcl::ssDouble};
        QTest::newRow("double right") << Qt::RightButton << Qt::KeyboardModifiers() << QPoint(30, 20) << true
                                      << vcl::mbRight << QList<int>{vcl::ssRight, vcl::ssDouble};
    }

    void imageReportsEveryPress() {
        QFETCH(Qt::MouseButton, qtButton);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QPoint, position);
        QFETCH(bool, doubleClick);
        QFETCH(vcl::TMouseButton, button);
        QFETCH(QList<int>, flags);
        QWidget& image = form_->Image1->widget();
        if (doubleClick) {
            QTest::mouseDClick(&image, qtButton, modifiers, position);
        } else {
            QTest::mousePress(&image, qtButton, modifiers, position);
            QTest::mouseRelease(&image, qtButton, modifiers, position);
        }
        QCOMPARE(form_->mouseDowns.size(), std::size_t{1});
        const TestForm::MouseDown& down = form_->mouseDowns.front();
        QCOMPARE(down.sender, form_->Image1);
        QCOMPARE(down.button, button);
        QCOMPARE(down.x, position.x());
        QCOMPARE(down.y, position.y());
        for (int flag = vcl::ssShift; flag <= vcl::ssDouble; ++flag) {
            QCOMPARE(down.shift.Contains(static_cast<vcl::TShiftFlag>(flag)), flags.contains(flag));
        }
    }

    void otherButtonsAndPressesBesideTheImageDoNothing() {
        QTest::mousePress(&form_->Image1->widget(), Qt::BackButton, {}, QPoint(5, 5));
        QTest::mousePress(&form_->widget(), Qt::LeftButton, {}, QPoint(150, 150));
        QTest::mousePress(&form_->widget(), Qt::LeftButton, {}, QPoint(111, 50));
        QVERIFY(form_->mouseDowns.empty());
    }

    void imageShowsNothingBeforeItsFirstDrawing() {
        QVERIFY(form_->Image1->Picture().Graphic() == nullptr);
        QImage background(form_->Image1->widget().size(), QImage::Format_RGB32);
        background.fill(form_->widget().palette().color(QPalette::Window));
        const QImage shown =
            onScreen(form_->Image1->widget(), [&](const QImage& image) { return image == background; });
        QVERIFY2(shown == background, qPrintable(firstDifference(shown, background)));
    }

    void imageShowsItsBitmapUnscaledAtTheTopLeft() {
        rtl::Bitmap& canvas = form_->Image1->Canvas();
        QCOMPARE(canvas.width(), 100);
        QCOMPARE(canvas.height(), 80);
        QCOMPARE(form_->Image1->Picture().Graphic(), &canvas);
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) {
                canvas.setPixel(x, y,
                                static_cast<rtl::Color>(x * 2) | static_cast<rtl::Color>(y * 3) << 8U | 0x7F0000U);
            }
        }
        QCOMPARE(&form_->Image1->Canvas(), &canvas);
        form_->Image1->Invalidate();
        // Every pixel, as the test wrote it: red from the column, green from the row.
        QImage written(100, 80, QImage::Format_RGB32);
        for (int y = 0; y < written.height(); ++y) {
            for (int x = 0; x < written.width(); ++x) {
                written.setPixelColor(x, y, QColor(x * 2, y * 3, 0x7F));
            }
        }
        const QImage shown = onScreen(form_->Image1->widget(), [&](const QImage& image) { return image == written; });
        QVERIFY2(shown == written, qPrintable(firstDifference(shown, written)));
    }

    void progressBarClampsToItsRange_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("expected");
        QTest::newRow("inside") << 42 << 42;
        QTest::newRow("bottom") << 0 << 0;
        QTest::newRow("top") << 100 << 100;
        QTest::newRow("below") << -5 << 0;
        QTest::newRow("above") << 150 << 100;
    }

    void progressBarClampsToItsRange() {
        QFETCH(int, position);
        QFETCH(int, expected);
        form_->ProgressBar1->SetPosition(position);
        QCOMPARE(form_->ProgressBar1->Position(), expected);
    }

    void progressBarShowsItsLastPositionInChunks() {
        QWidget& bar = form_->ProgressBar1->widget();
        const QColor chunk = bar.palette().color(QPalette::Highlight);
        // Sixty: along the middle row the filled part alternates between chunks and gaps; the rest is empty.
        const auto showsSixty = [&chunk](const QImage& shown) {
            return chunksAlong(shown, chunk, 0, 55).edges >= 10 && chunksAlong(shown, chunk, 65, 100).pixels == 0;
        };
        // As a drawing moves it: many positions in a moment, the loop held.
        for (int position = 0; position <= 60; ++position) {
            form_->ProgressBar1->SetPosition(position);
        }
        const QImage afterRun = onScreen(bar, showsSixty);
        QVERIFY2(chunksAlong(afterRun, chunk, 0, 55).edges >= 10,
                 qPrintable(QString("only %1 chunk edges").arg(chunksAlong(afterRun, chunk, 0, 55).edges)));
        QCOMPARE(chunksAlong(afterRun, chunk, 65, 100).pixels, 0);

        form_->ProgressBar1->SetPosition(0);
        form_->ProgressBar1->SetPosition(60);
        QCOMPARE(onScreen(bar, [&](const QImage& shown) { return shown == afterRun; }), afterRun);
        form_->ProgressBar1->SetPosition(30);
        QVERIFY(onScreen(bar, [&](const QImage& shown) { return shown != afterRun; }) != afterRun);
    }

    // The first drawing into a picture of the window's size finds its memory taken from the system already, once the
    // window showed: the bitmap's megabyte and the screen image's, a page fault for every 4 KB of each, took a few
    // milliseconds of the first Go. The picture stays empty until that drawing.
    void theFirstDrawingFindsItsMemoryReady() {
        std::string layout = TestForm::standardLayout;
        layout.replace(layout.find("ClientWidth = 300"), 17, "ClientWidth = 700");
        layout.replace(layout.find("ClientHeight = 200"), 18, "ClientHeight = 600");
        layout.replace(layout.find("Width = 100"), 11, "Width = 500");
        layout.replace(layout.find("Height = 80"), 11, "Height = 500");
        layout.replace(layout.find("Left = 120"), 10, "Left = 520");
        layout.replace(layout.find("Left = 120"), 10, "Left = 520");
        layout.replace(layout.find("Top = 100"), 9, "Top = 520");
        TestForm form(layout);
        form.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&form.widget()));
        // The image's first paint, and the loop's time after it, in which the control makes ready for a drawing.
        form.Image1->widget().repaint();
        QCoreApplication::sendPostedEvents();
        QVERIFY(form.Image1->Picture().Graphic() == nullptr);

        const long before = minorPageFaults();
        rtl::Bitmap& bitmap = form.Image1->Canvas();
        for (int x = 0; x < bitmap.width(); ++x) {
            for (int y = 0; y < bitmap.height(); ++y) {
                bitmap.setPixel(x, y, 0x0A0602U);
            }
        }
        form.Image1->Invalidate();
        QCoreApplication::processEvents();
        const long faults = minorPageFaults() - before;
        QCOMPARE(bitmap.width(), 500);
        QVERIFY2(
            faults < 100,
            qPrintable(QString("%1 page faults; the bitmap and the screen image alone have 490 pages").arg(faults)));
        const QColor drawn(2, 6, 10);
        QCOMPARE(
            onScreen(form.Image1->widget(), [&](const QImage& shown) { return shown.pixelColor(499, 499) == drawn; })
                .pixelColor(499, 499),
            drawn);
    }

private:
    [[nodiscard]] static long minorPageFaults() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_minflt;
    }

    std::unique_ptr<TestForm> form_;
};

int main(int argc, char** argv) {
    return runVclTests<ControlsTest>(argc, argv);
}

#include "ControlsTest.moc"
