// Tests of the main window's classic look and its platform's keys, read from the screen and driven by real keys.
#include <QApplication>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "MainWindowTest.h"
#include "VclTestMain.h"
#include "ui/Unit1.h"
#include "vcl/TBitBtn.h"
#include "vcl/TButton.h"
#include "vcl/TEdit.h"
#include "vcl/TImage.h"
#include "vcl/TLabel.h"
#include "vcl/TProgressBar.h"

namespace {

// The classic scheme's system colours.
const QColor buttonFace(192, 192, 192);
const QColor buttonHighlight(255, 255, 255);
const QColor buttonShadow(128, 128, 128);
const QColor darkShadow(0, 0, 0);
const QColor fieldColor(255, 255, 255);
const QColor highlight(0, 0, 128);
const QColor skyBlue(166, 202, 240);
// The focus rectangle inverts every other pixel of the face.
const QColor focusDot(63, 63, 63);

struct Sample {
    QPoint at;  // in the control
    QColor color;
};

// The ink of a label's text on the window's colour, within three pixels around the label's place on the screen: its
// first pixel outside the place, if any, and its rightmost column.
struct Ink {
    std::optional<QPoint> outside;
    int rightmost = -1;
};

[[nodiscard]] Ink inkAround(const QImage& screen, const QRect& geometry) {
    Ink ink;
    const QRect around = geometry.adjusted(-3, -3, 3, 3);
    for (int y = around.top(); y <= around.bottom(); ++y) {
        for (int x = around.left(); x <= around.right(); ++x) {
            if (screen.pixelColor(x, y) == skyBlue) {
                continue;
            }
            if (!geometry.contains(x, y) && !ink.outside) {
                ink.outside = QPoint(x, y);
            }
            ink.rightmost = std::max(ink.rightmost, x);
        }
    }
    return ink;
}

// Along a progress bar's middle row, inside its frame: its blocks of the highlight colour, and the first pixel of
// another colour than the highlight and the trough's face, if any.
struct Blocks {
    int count = 0;
    int blue = 0;
    int lastBlue = 0;
    std::optional<int> strange;
};

[[nodiscard]] Blocks blocksAlong(const QImage& bar) {
    Blocks blocks;
    const int y = bar.height() / 2;
    for (int x = 2; x < bar.width() - 2; ++x) {
        const QColor color = bar.pixelColor(x, y);
        if (color == highlight) {
            blocks.blue += 1;
            blocks.count += bar.pixelColor(x - 1, y) != highlight ? 1 : 0;
            blocks.lastBlue = x;
        } else if (color != buttonFace && !blocks.strange) {
            blocks.strange = x;
        }
    }
    return blocks;
}

}  // namespace

class ClassicWindowTest : public MainWindowTest {
    Q_OBJECT

private slots:
    // No test here shows an error box.
    void cleanup() {
        const bool noBoxes = boxes().empty();
        MainWindowTest::cleanup();
        QVERIFY(noBoxes);
    }

    void everyControlHasTheClassicStyleColoursAndFont_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : {"Label1", "Label2", "Label3", "Label4", "Image1", "Button1", "Edit1", "Edit2", "Edit3",
                                 "Edit4", "ProgressBar1", "BitBtn1", "Edit5", "Button2"}) {
            QTest::newRow(name) << name;
        }
    }

    void everyControlHasTheClassicStyleColoursAndFont() {
        QFETCH(QString, name);
        QWidget& widget = control(name);
        const auto* style = qobject_cast<const QProxyStyle*>(widget.style());
        QVERIFY(style != nullptr);
        QCOMPARE(style->baseStyle()->name().toLower(), QString("windows"));
        const QPalette& palette = widget.palette();
        const std::pair<QPalette::ColorRole, QColor> roles[] = {
            {QPalette::Button, buttonFace},           {QPalette::Light, buttonHighlight},
            {QPalette::Midlight, buttonFace},         {QPalette::Dark, buttonShadow},
            {QPalette::Shadow, darkShadow},           {QPalette::Base, fieldColor},
            {QPalette::Text, QColor(0, 0, 0)},        {QPalette::ButtonText, QColor(0, 0, 0)},
            {QPalette::WindowText, QColor(0, 0, 0)},  {QPalette::Highlight, highlight},
            {QPalette::HighlightedText, fieldColor},  {QPalette::ToolTipBase, QColor(255, 255, 225)},
            {QPalette::ToolTipText, QColor(0, 0, 0)}, {QPalette::Window, skyBlue}};
        for (const auto& [role, color] : roles) {
            QVERIFY2(palette.color(QPalette::Active, role) == color, qPrintable(QString("role %1").arg(role)));
        }
        const QFontInfo font(widget.font());
        QCOMPARE(font.family(), QString("MS Sans Serif"));
        QVERIFY(!font.bold() && !font.italic());
        // The layout's font is 13 px high where it was made, so nothing needs scaling.
        QCOMPARE(QFontMetrics(widget.font()).height(), 13);
    }

    void labelsAreAsLargeAsTheirTexts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        // The sizes the layout gives: its labels' texts in its font.
        QTest::newRow("P min") << "Label1" << QRect(536, 8, 26, 13);
        QTest::newRow("P max") << "Label2" << QRect(536, 48, 29, 13);
        QTest::newRow("Q min") << "Label3" << QRect(536, 88, 27, 13);
        QTest::newRow("Q max") << "Label4" << QRect(536, 128, 30, 13);
    }

    void labelsAreAsLargeAsTheirTexts() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        auto& label = static_cast<QLabel&>(control(name));
        QCOMPARE(label.geometry(), geometry);
        const QFontMetrics metrics(label.font());
        QCOMPARE(metrics.horizontalAdvance(label.text()), geometry.width());
        QCOMPARE(metrics.height(), geometry.height());
        // On the screen the text's ink lies within the label and reaches its last columns but one or two.
        const auto fits = [&geometry](const Ink& ink) { return !ink.outside && ink.rightmost >= geometry.right() - 2; };
        const Ink ink = inkAround(
            onScreen(form().widget(), [&](const QImage& screen) { return fits(inkAround(screen, geometry)); }),
            geometry);
        QVERIFY2(!ink.outside, qPrintable(QString("ink at %1, %2").arg(ink.outside->x()).arg(ink.outside->y())));
        QVERIFY2(fits(ink), qPrintable(QString("ink ends at %1").arg(ink.rightmost)));
    }

    void raisedButtonsShowTheirBevel_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("Save") << "BitBtn1";
        QTest::newRow("E.X.I.T") << "Button2";
    }

    void raisedButtonsShowTheirBevel() {
        QFETCH(QString, name);
        QWidget& button = control(name);
        QVERIFY(!button.hasFocus());
        const int w = button.width();
        const int h = button.height();
        // Light and dark edges outside, the face colour and the shadow inside them, then the face.
        checkSamples(button, {{{w / 2, 0}, buttonHighlight},
                              {{0, h / 2}, buttonHighlight},
                              {{w / 2, h - 1}, darkShadow},
                              {{w - 1, h / 2}, darkShadow},
                              {{w / 2, 1}, buttonFace},
                              {{1, h / 2}, buttonFace},
                              {{w / 2, h - 2}, buttonShadow},
                              {{w - 2, h / 2}, buttonShadow},
                              {{4, 4}, buttonFace},
                              {{w - 5, h - 5}, buttonFace}});
    }

    void theFocusedButtonIsFramedAndDotted() {
        QWidget& button = form().Button1->widget();
        QVERIFY(button.hasFocus());
        const int w = button.width();
        const int h = button.height();
        // A dark frame around the bevel.
        QImage image;
        checkSamples(button,
                     {{{w / 2, 0}, darkShadow},
                      {{0, h / 2}, darkShadow},
                      {{w / 2, h - 1}, darkShadow},
                      {{w - 1, h / 2}, darkShadow},
                      {{w / 2, 1}, buttonHighlight},
                      {{1, h / 2}, buttonHighlight},
                      {{w / 2, h - 2}, darkShadow},
                      {{w - 2, h / 2}, darkShadow},
                      {{w / 2, h - 3}, buttonShadow}},
                     &image);
        // The focus rectangle: dots on the face along the fifth row, nothing on the fourth.
        int dots = 0;
        int gaps = 0;
        for (int x = 6; x < w - 6; ++x) {
            QCOMPARE(image.pixelColor(x, 3), buttonFace);
            const QColor color = image.pixelColor(x, 4);
            QVERIFY(color == focusDot || color == buttonFace);
            QVERIFY(image.pixelColor(x - 1, 4) != color);
            (color == focusDot ? dots : gaps) += 1;
        }
        QVERIFY(dots > 30 && gaps > 30);

        // Once the focus has gone, the button is raised as the others are.
        QTest::keyClick(form().widget().windowHandle(), Qt::Key_Tab);
        QVERIFY(!button.hasFocus());
        checkSamples(button, {{{w / 2, 0}, buttonHighlight}, {{w / 2, 4}, buttonFace}, {{w / 2, h - 2}, buttonShadow}});
    }

    void fieldsShowASunkenBorder_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5"}) {
            QTest::newRow(name) << name;
        }
    }

    void fieldsShowASunkenBorder() {
        QFETCH(QString, name);
        QWidget& field = control(name);
        const int w = field.width();
        const int h = field.height();
        // Shadow and highlight outside, the dark shadow and the light face colour inside them, then white.
        checkSamples(field, {{{w / 2, 0}, buttonShadow},
                             {{0, h / 2}, buttonShadow},
                             {{w / 2, h - 1}, buttonHighlight},
                             {{w - 1, h / 2}, buttonHighlight},
                             {{w / 2, 1}, darkShadow},
                             {{1, h / 2}, darkShadow},
                             {{w / 2, h - 2}, buttonFace},
                             {{w - 2, h / 2}, buttonFace},
                             {{w / 2, 2}, fieldColor},
                             {{w - 3, h - 3}, fieldColor}});
    }

    void theTroughIsGreyAndFillsWithDarkBlueBlocks() {
        QWidget& bar = form().ProgressBar1->widget();
        const int w = bar.width();
        const int h = bar.height();
        QImage empty;
        checkSamples(bar,
                     {{{w / 2, 0}, buttonShadow},
                      {{0, h / 2}, buttonShadow},
                      {{w / 2, h - 1}, buttonHighlight},
                      {{w - 1, h / 2}, buttonHighlight}},
                     &empty);
        for (int y = 1; y < h - 1; y += 3) {
            for (int x = 1; x < w - 1; ++x) {
                QCOMPARE(empty.pixelColor(x, y), buttonFace);
            }
        }
        QTest::mouseClick(&form().Button1->widget(), Qt::LeftButton);
        QCOMPARE(form().ProgressBar1->Position(), 100);
        // Full: blocks of the highlight colour with gaps of the trough between them, along the whole bar; the last
        // block ends within a block's width of the end.
        const auto endsFull = [w](const Blocks& blocks) { return blocks.lastBlue > w - 14; };
        const Blocks blocks =
            blocksAlong(onScreen(bar, [&endsFull](const QImage& shown) { return endsFull(blocksAlong(shown)); }));
        QVERIFY2(!blocks.strange, qPrintable(QString("x %1").arg(blocks.strange.value_or(0))));
        QVERIFY(blocks.blue > w * 2 / 3);
        QVERIFY(blocks.count > 20);
        QVERIFY2(endsFull(blocks), qPrintable(QString("the blocks end at %1").arg(blocks.lastBlue)));
    }

    void enterPressesTheFocusedButtonOnly_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("effect");
        for (const auto& [key, keyName] :
             {std::pair{Qt::Key_Return, "Enter"}, std::pair{Qt::Key_Enter, "keypad Enter"}}) {
            QTest::addRow("%s on Go", keyName) << "Button1" << int{key} << "drawn";
            QTest::addRow("%s on Save", keyName) << "BitBtn1" << int{key} << "saved";
            QTest::addRow("%s on E.X.I.T", keyName) << "Button2" << int{key} << "closed";
            for (const char* field : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5"}) {
                QTest::addRow("%s in %s", keyName, field) << field << int{key} << "nothing";
            }
        }
        QTest::newRow("Space on Go") << "Button1" << int{Qt::Key_Space} << "drawn";
    }

    void enterPressesTheFocusedButtonOnly() {
        QFETCH(QString, name);
        QFETCH(int, key);
        QFETCH(QString, effect);
        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        const QString saved = directory.filePath("picture");
        form().Edit5->SetText(saved.toStdString());
        if (effect == "saved") {
            QTest::mouseClick(&form().Button1->widget(), Qt::LeftButton);
        }
        QWidget& target = control(name);
        target.setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), &target);
        QTest::keyClick(form().widget().windowHandle(), static_cast<Qt::Key>(key));
        QCOMPARE(form().Image1->Picture().Graphic() != nullptr, effect == "drawn" || effect == "saved");
        QCOMPARE(QFileInfo::exists(saved + ".JPG"), effect == "saved");
        QCOMPARE(form().widget().isVisible(), effect != "closed");
    }

    void aWrittenTextShowsFromItsFirstCharacter() {
        // Zooms far from the simple bounds write texts wider than their fields.
        QWidget& image = form().Image1->widget();
        for (const QPoint press : {QPoint(137, 311), QPoint(401, 77), QPoint(263, 419), QPoint(33, 251),
                                   QPoint(377, 123), QPoint(211, 457), QPoint(99, 333), QPoint(451, 187)}) {
            QTest::mouseClick(&image, Qt::LeftButton, {}, press);
        }
        bool wider = false;
        for (vcl::TEdit* edit : {form().Edit1, form().Edit2, form().Edit3, form().Edit4}) {
            auto& field = static_cast<QLineEdit&>(edit->widget());
            wider = wider || field.fontMetrics().horizontalAdvance(field.text()) > field.width();
            QCOMPARE(field.cursorPosition(), 0);
            // The caret stands before the first character, inside the field's left margin.
            QVERIFY2(field.inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() < 8, qPrintable(field.text()));
        }
        QVERIFY2(wider, qPrintable(QString::fromStdString(form().Edit1->Text() + " " + form().Edit2->Text())));
    }

private:
    [[nodiscard]] QWidget& control(const QString& name) const {
        vcl::TControl* found = form().FindComponent(name.toStdString());
        if (found == nullptr) {
            qFatal("no control %s", qPrintable(name));
        }
        return found->widget();
    }

    // Checks the samples on the widget as the screen shows it, once it shows them all or the wait has ended; with
    // `shown`, that is where the widget's image goes.
    static void checkSamples(QWidget& widget, const std::vector<Sample>& samples, QImage* shown = nullptr) {
        const QImage image = onScreen(widget, [&samples](const QImage& screen) {
            return std::all_of(samples.begin(), samples.end(), [&screen](const Sample& sample) {
                return screen.pixelColor(sample.at) == sample.color;
            });
        });
        if (shown != nullptr) {
            *shown = image;
        }
        for (const Sample& sample : samples) {
            QVERIFY2(image.pixelColor(sample.at) == sample.color,
                     qPrintable(QString("%1 at %2, %3 is %4, not %5")
                                    .arg(widget.objectName())
                                    .arg(sample.at.x())
                                    .arg(sample.at.y())
                                    .arg(image.pixelColor(sample.at).name(), sample.color.name())));
        }
    }
};

int main(int argc, char** argv) {
    return runVclTests<ClassicWindowTest>(argc, argv);
}

#include "ClassicWindowTest.moc"
