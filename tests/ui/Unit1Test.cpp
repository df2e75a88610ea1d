// Tests of the main window built from its layout, driven through real input events.
#include <sys/resource.h>

#include <csignal>

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "CurrentDirectoryGuard.h"
#include "EngineDrawing.h"
#include "FieldInput.h"
#include "InitialViewPixels.h"
#include "MainWindowTest.h"
#include "VclTestMain.h"
#include "engine/BitmapSurface.h"
#include "engine/RenderPath.h"
#include "engine/Renderer.h"
#include "engine/ViewWindow.h"
#include "rtl/Bitmap.h"
#include "ui/Unit1.h"
#include "vcl/TBitBtn.h"
#include "vcl/TButton.h"
#include "vcl/TEdit.h"
#include "vcl/TImage.h"
#include "vcl/TLabel.h"
#include "vcl/TProgressBar.h"

namespace {

const QStringList initialTexts{"-1,5", "0,5", "-1", "1"};

// A frame of a display of 60 Hz.
constexpr qint64 displayFrameMilliseconds = 17;

// A text written with "," in the separator of the test's locale.
[[nodiscard]] QString local(QString text) {
    return text.replace(',', expectedDecimalSeparator());
}

// A text written with "," in the other separator, which the locale does not accept.
[[nodiscard]] QString foreign(QString text) {
    return text.replace(',', expectedDecimalSeparator() == "," ? "." : ",");
}

[[nodiscard]] engine::BoundTexts boundTexts(const QStringList& texts) {
    return {texts[0].toStdString(), texts[1].toStdString(), texts[2].toStdString(), texts[3].toStdString()};
}

[[nodiscard]] rtl::Color rgb(int red, int green, int blue) {
    return static_cast<rtl::Color>(red) | static_cast<rtl::Color>(green) << 8U | static_cast<rtl::Color>(blue) << 16U;
}

// Lowers the process's file size limit for a scope, with SIGXFSZ ignored so that a write past it fails with
// EFBIG instead of ending the process; the limit and the signal's handling come back at its end.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : savedHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        const rlimit lowered{bytes, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    sighandler_t savedHandler_;
    rlimit saved_{};
};

[[nodiscard]] QColor screenColor(const ReferencePixel& pixel) {
    return {static_cast<int>(pixel.red), static_cast<int>(pixel.green), static_cast<int>(pixel.blue)};
}

[[nodiscard]] bool samePixels(const rtl::Bitmap& a, const rtl::Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height()) {
        return false;
    }
    return std::equal(a.data(), a.data() + static_cast<std::ptrdiff_t>(a.width()) * a.height(), b.data());
}

[[nodiscard]] const char* classOf(vcl::TControl* control) {
    if (dynamic_cast<vcl::TBitBtn*>(control) != nullptr) {
        return "TBitBtn";
    }
    if (dynamic_cast<vcl::TButton*>(control) != nullptr) {
        return "TButton";
    }
    if (dynamic_cast<vcl::TEdit*>(control) != nullptr) {
        return "TEdit";
    }
    if (dynamic_cast<vcl::TLabel*>(control) != nullptr) {
        return "TLabel";
    }
    if (dynamic_cast<vcl::TImage*>(control) != nullptr) {
        return "TImage";
    }
    if (dynamic_cast<vcl::TProgressBar*>(control) != nullptr) {
        return "TProgressBar";
    }
    return "?";
}

[[nodiscard]] QString shownText(QWidget& widget) {
    if (auto* label = qobject_cast<QLabel*>(&widget)) {
        return label->text();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(&widget)) {
        return edit->text();
    }
    if (auto* button = qobject_cast<QPushButton*>(&widget)) {
        return button->text();
    }
    return {};
}

// The picture file as netpbm's BMP reader decodes it, as colour values; empty when it fails.
[[nodiscard]] std::vector<rtl::Color> decodedBmp(const QString& fileName, int& width, int& height) {
    QProcess reader;
    reader.start("bmptoppm", {fileName});
    if (!reader.waitForFinished(30000) || reader.exitCode() != 0) {
        return {};
    }
    const QByteArray ppm = reader.readAllStandardOutput();
    // "P6\n<width> <height>\n255\n" then RGB triples, as ppmtoppm writes it.
    const QList<QByteArray> header = ppm.left(32).split('\n');
    if (header.size() < 4 || header[0] != "P6" || header[2] != "255") {
        return {};
    }
    const QList<QByteArray> size = header[1].split(' ');
    width = size.value(0).toInt();
    height = size.value(1).toInt();
    const qsizetype start = header[0].size() + header[1].size() + header[2].size() + 3;
    if (ppm.size() != start + qsizetype{3} * width * height) {
        return {};
    }
    std::vector<rtl::Color> pixels;
    for (qsizetype at = start; at < ppm.size(); at += 3) {
        pixels.push_back(rgb(static_cast<unsigned char>(ppm[at]), static_cast<unsigned char>(ppm[at + 1]),
                             static_cast<unsigned char>(ppm[at + 2])));
    }
    return pixels;
}

}  // namespace

Q_DECLARE_METATYPE(Qt::CursorShape)

// The window's buttons and presses, as a table row names them.
enum class Action { go, leftPress, rightPress };
Q_DECLARE_METATYPE(Action)

class Unit1Test : public MainWindowTest {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(!expectedDecimalSeparator().isEmpty(),
                 "EXPECTED_DECIMAL_SEPARATOR names the separator of the test's locale");
    }

    void layoutOfEveryControl_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<Qt::CursorShape>("cursor");
        QTest::addColumn<int>("tabOrder");
        QTest::addColumn<bool>("tabStop");
        const Qt::CursorShape arrow = Qt::ArrowCursor;
        // The default cursor of an edit field is the text cursor.
        const Qt::CursorShape text = Qt::IBeamCursor;
        // In the order of creation; -1: not a control with a tab order.
        QTest::newRow("Label1") << "Label1"
                                << "TLabel" << QRect(536, 8, 26, 13) << "P min"
                                << "" << arrow << -1 << false;
        QTest::newRow("Label2") << "Label2"
                                << "TLabel" << QRect(536, 48, 29, 13) << "P max"
                                << "" << arrow << -1 << false;
        QTest::newRow("Label3") << "Label3"
                                << "TLabel" << QRect(536, 88, 27, 13) << "Q min"
                                << "" << arrow << -1 << false;
        QTest::newRow("Label4") << "Label4"
                                << "TLabel" << QRect(536, 128, 30, 13) << "Q max"
                                << "" << arrow << -1 << false;
        QTest::newRow("Image1") << "Image1"
                                << "TImage" << QRect(8, 8, 500, 500) << ""
                                << "Фрактал от Зельдавина" << Qt::PointingHandCursor << -1 << false;
        QTest::newRow("Button1") << "Button1"
                                 << "TButton" << QRect(536, 176, 89, 33) << "Поехали !"
                                 << "Жми и смотри результат !!!" << arrow << 0 << true;
        QTest::newRow("Edit1") << "Edit1"
                               << "TEdit" << QRect(536, 24, 89, 21) << "-1,5"
                               << "" << text << 1 << true;
        QTest::newRow("Edit2") << "Edit2"
                               << "TEdit" << QRect(536, 64, 89, 21) << "0,5"
                               << "" << text << 2 << true;
        QTest::newRow("Edit3") << "Edit3"
                               << "TEdit" << QRect(536, 104, 89, 21) << "-1"
                               << "" << text << 3 << true;
        QTest::newRow("Edit4") << "Edit4"
                               << "TEdit" << QRect(536, 144, 89, 21) << "1"
                               << "" << text << 4 << true;
        QTest::newRow("ProgressBar1") << "ProgressBar1"
                                      << "TProgressBar" << QRect(8, 520, 617, 33) << ""
                                      << "Линейка прогресса" << Qt::ForbiddenCursor << 5 << false;
        QTest::newRow("BitBtn1") << "BitBtn1"
                                 << "TBitBtn" << QRect(536, 248, 89, 25) << "Сохрани !"
                                 << "Понравилось - тогда СОХРАНИ !!!" << arrow << 6 << true;
        QTest::newRow("Edit5")
            << "Edit5"
            << "TEdit" << QRect(536, 216, 81, 21) << "Имя рисунка"
            << "Укажи здесь название сохраняемого рисунка. РисунОК сохранится там, где запустили проект !" << text << 7
            << true;
        QTest::newRow("Button2") << "Button2"
                                 << "TButton" << QRect(536, 312, 89, 33) << "E.X.I.T"
                                 << "Выход :(" << arrow << 8 << true;
    }

    void layoutOfEveryControl() {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(QString, hint);
        QFETCH(Qt::CursorShape, cursor);
        QFETCH(int, tabOrder);
        QFETCH(bool, tabStop);
        const std::map<QString, vcl::TControl*> fields = {
            {"Button1", form().Button1}, {"Edit1", form().Edit1},
            {"Edit2", form().Edit2},     {"Edit3", form().Edit3},
            {"Edit4", form().Edit4},     {"Label1", form().Label1},
            {"Label2", form().Label2},   {"Label3", form().Label3},
            {"Label4", form().Label4},   {"ProgressBar1", form().ProgressBar1},
            {"Image1", form().Image1},   {"BitBtn1", form().BitBtn1},
            {"Edit5", form().Edit5},     {"Button2", form().Button2}};
        vcl::TControl* control = form().FindComponent(name.toStdString());
        QVERIFY(control != nullptr);
        QCOMPARE(fields.at(name), control);
        QCOMPARE(QString(classOf(control)), className);
        QWidget& widget = control->widget();
        QCOMPARE(widget.objectName(), name);
        QCOMPARE(widget.geometry(), geometry);
        QCOMPARE(shownText(widget), text);
        QCOMPARE(widget.toolTip(), hint);
        QCOMPARE(widget.cursor().shape(), cursor);
        auto* winControl = dynamic_cast<vcl::TWinControl*>(control);
        QCOMPARE(winControl != nullptr ? winControl->TabOrder() : -1, tabOrder);
        QCOMPARE(widget.focusPolicy() == Qt::StrongFocus, tabStop);
        QCOMPARE(QFontInfo(widget.font()).family(), QString("MS Sans Serif"));
        QCOMPARE(widget.font().pixelSize(), 11);
    }

    void createsTheControlsInTheLayoutOrder() {
        QStringList names;
        for (QObject* child : form().widget().children()) {
            if (child->isWidgetType()) {
                names << child->objectName();
            }
        }
        QCOMPARE(names, QStringList({"Label1", "Label2", "Label3", "Label4", "Image1", "Button1", "Edit1", "Edit2",
                                     "Edit3", "Edit4", "ProgressBar1", "BitBtn1", "Edit5", "Button2"}));
    }

    void windowProperties() {
        QWidget& window = form().widget();
        QCOMPARE(form().Name(), std::string("Form1"));
        QCOMPARE(window.windowTitle(), QString(31, ' ') + "Фрактальное множество МАНДЕЛЬБРОТА !!!");
        QCOMPARE(window.size(), QSize(643, 589));
        QCOMPARE(window.minimumSize(), QSize(643, 589));
        QCOMPARE(window.maximumSize(), QSize(643, 589));
        QCOMPARE(window.frameGeometry().topLeft(), QPoint(295, 211));
        const Qt::WindowFlags flags = window.windowFlags();
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window);
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(window.palette().color(QPalette::Window), QColor(166, 202, 240));
        QCOMPARE(window.font().family(), QString("MS Sans Serif"));
        QCOMPARE(window.font().pixelSize(), 11);
        QVERIFY(!window.font().bold() && !window.font().italic());
        QCOMPARE(QApplication::focusWidget(), &form().Button1->widget());
        for (vcl::TButton* button : {form().Button1, static_cast<vcl::TButton*>(form().BitBtn1), form().Button2}) {
            auto& pushButton = static_cast<QPushButton&>(button->widget());
            QVERIFY(!pushButton.isDefault());
            QVERIFY(!pushButton.autoDefault());
            QVERIFY(pushButton.icon().isNull());
        }
    }

    void tabWalksTheTabOrder() {
        const std::vector<vcl::TControl*> order = {form().Edit1,   form().Edit2, form().Edit3,   form().Edit4,
                                                   form().BitBtn1, form().Edit5, form().Button2, form().Button1};
        for (vcl::TControl* next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), &next->widget());
        }
    }

    void spacePressesTheFocusedButton() {
        typeTexts(localInitialTexts());
        QTest::keyClick(&form().Button1->widget(), Qt::Key_Space);
        QVERIFY(form().Image1->Picture().Graphic() != nullptr);
        QCOMPARE(form().ProgressBar1->Position(), 100);
    }

    // The layout writes the initial texts with a decimal comma, whatever the locale.
    void theInitialTextsDrawOnlyUnderACommaLocale() {
        QTest::mouseClick(&form().Button1->widget(), Qt::LeftButton);
        if (expectedDecimalSeparator() == ",") {
            QVERIFY(boxes().empty());
            QVERIFY(form().Image1->Picture().Graphic() != nullptr);
            QVERIFY(samePixels(*form().Image1->Picture().Graphic(), engineDrawing(boundTexts(initialTexts))));
            return;
        }
        QCOMPARE(boxes().size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(boxes().front().text), QString("'-1,5' is not a valid floating point value."));
        QVERIFY(form().Image1->Picture().Graphic() == nullptr);
        typeInto(*form().Edit1, "-1.5");
        QTest::mouseClick(&form().Button1->widget(), Qt::LeftButton);
        QCOMPARE(boxes().size(), std::size_t{2});
        QCOMPARE(QString::fromStdString(boxes().back().text), QString("'0,5' is not a valid floating point value."));
        typeInto(*form().Edit2, "0.5");
        QTest::mouseClick(&form().Button1->widget(), Qt::LeftButton);
        QCOMPARE(boxes().size(), std::size_t{2});
        QVERIFY(form().Image1->Picture().Graphic() != nullptr);
        QVERIFY(samePixels(*form().Image1->Picture().Graphic(), engineDrawing({"-1.5", "0.5", "-1", "1"})));
    }

    void goDrawsTheInitialViewOnTheScreen() {
        QVERIFY(form().Image1->Picture().Graphic() == nullptr);
        QCOMPARE(form().ProgressBar1->Position(), 0);
        drawTheInitialView();
        QVERIFY(boxes().empty());
        const rtl::Bitmap* picture = form().Image1->Picture().Graphic();
        QVERIFY(picture != nullptr);
        QCOMPARE(picture->width(), 500);
        QCOMPARE(picture->height(), 500);
        const auto showsTheReferencePixels = [](const QImage& shown) {
            return std::all_of(std::begin(initialViewPixels), std::end(initialViewPixels),
                               [&shown](const ReferencePixel& pixel) {
                                   return shown.pixelColor(pixel.x, pixel.y) == screenColor(pixel);
                               });
        };
        const QImage shown = onScreen(form().Image1->widget(), showsTheReferencePixels);
        for (const ReferencePixel& pixel : initialViewPixels) {
            QCOMPARE(picture->pixel(pixel.x, pixel.y), pixel.color());
            QCOMPARE(shown.pixelColor(pixel.x, pixel.y), screenColor(pixel));
        }
        QVERIFY(samePixels(*picture, engineDrawing(boundTexts(localInitialTexts()))));
        QCOMPARE(form().ProgressBar1->Position(), 100);
    }

    // The bar is not reset when a drawing starts: it keeps the old position until the first column is done.
    void theBarKeepsItsPositionUntilTheFirstColumnIsDrawn() {
        // A view of one colour first, so that the second drawing's first column shows where it is drawn.
        typeTexts({"20", "30", "20", "30"});
        QTest::mouseClick(&form().Button1->widget(), Qt::LeftButton);
        QCOMPARE(form().ProgressBar1->Position(), 100);
        const rtl::Bitmap& picture = *form().Image1->Picture().Graphic();
        const rtl::Color farColor = picture.pixel(0, 0);
        typeTexts(localInitialTexts());
        // Until the bar has not painted for longer than a display frame, so that its next change paints at once.
        QElapsedTimer sinceTheBarPainted;
        sinceTheBarPainted.start();
        {
            const EventWatch painted(form().ProgressBar1->widget(), QEvent::Paint,
                                     [&sinceTheBarPainted] { sinceTheBarPainted.start(); });
            QVERIFY(QTest::qWaitFor([&] { return sinceTheBarPainted.elapsed() > displayFrameMilliseconds; }, 5000));
        }
        struct Shown {
            int position;
            bool firstColumnDrawn;
        };
        std::vector<Shown> shown;
        const EventWatch watch(form().ProgressBar1->widget(), QEvent::Paint, [&] {
            shown.push_back({form().ProgressBar1->Position(), picture.pixel(0, 0) != farColor});
        });
        QTest::mouseClick(&form().Button1->widget(), Qt::LeftButton);
        QVERIFY(!shown.empty());
        for (const Shown& paint : shown) {
            QVERIFY2(paint.firstColumnDrawn || paint.position == 100,
                     qPrintable(QString("the bar showed %1 before the first column was drawn").arg(paint.position)));
        }
        // The first change it shows is the drop to 0 after the first column.
        const auto firstChange =
            std::find_if(shown.begin(), shown.end(), [](const Shown& paint) { return paint.position != 100; });
        QVERIFY(firstChange != shown.end());
        QCOMPARE(firstChange->position, 0);
        QCOMPARE(form().ProgressBar1->Position(), 100);
    }

    void pressOnThePictureZooms_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<bool>("doubleClick");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("left in the middle")
            << Qt::LeftButton << QPoint(250, 250) << false << QStringList{"-0,75", "-0,25", "-0,25", "0,25"};
        QTest::newRow("right in the middle")
            << Qt::RightButton << QPoint(250, 250) << false << QStringList{"-2,5", "1,5", "-2", "2"};
        QTest::newRow("middle in the middle")
            << Qt::MiddleButton << QPoint(250, 250) << false << QStringList{"-2,5", "1,5", "-2", "2"};
        QTest::newRow("left at the bottom right")
            << Qt::LeftButton << QPoint(499, 499) << false << QStringList{"0,246", "0,746", "0,746", "1,246"};
        QTest::newRow("left double click")
            << Qt::LeftButton << QPoint(250, 250) << true << QStringList{"-0,5625", "-0,4375", "-0,0625", "0,0625"};
    }

    void pressOnThePictureZooms() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, position);
        QFETCH(bool, doubleClick);
        QFETCH(QStringList, texts);
        typeTexts(localInitialTexts());
        QWidget& image = form().Image1->widget();
        if (doubleClick) {
            // A display delivers press, release, double click, release; QTest's double click is only the third.
            QTest::mouseClick(&image, button, {}, position);
            QTest::mouseDClick(&image, button, {}, position);
        } else {
            QTest::mouseClick(&image, button, {}, position);
        }
        QVERIFY(boxes().empty());
        const engine::BoundTexts shown = {form().Edit1->Text(), form().Edit2->Text(), form().Edit3->Text(),
                                          form().Edit4->Text()};
        QStringList expected;
        for (const QString& text : texts) {
            expected << local(text);
        }
        QCOMPARE(QStringList({QString::fromStdString(shown[0]), QString::fromStdString(shown[1]),
                              QString::fromStdString(shown[2]), QString::fromStdString(shown[3])}),
                 expected);
        const rtl::Bitmap* picture = form().Image1->Picture().Graphic();
        QVERIFY(picture != nullptr);
        QVERIFY(samePixels(*picture, engineDrawing(shown)));
        QCOMPARE(form().ProgressBar1->Position(), 100);
    }

    void pressesBesideThePictureDoNothing() {
        QTest::mouseClick(&form().widget(), Qt::LeftButton, {}, QPoint(520, 100));
        QTest::mouseClick(&form().widget(), Qt::LeftButton, {}, QPoint(300, 512));
        QCOMPARE(form().Edit1->Text(), std::string("-1,5"));
        QVERIFY(form().Image1->Picture().Graphic() == nullptr);
    }

    void aBadTextShowsItsErrorAndChangesNothing_data() {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<Action>("action");
        QTest::addColumn<bool>("drawnBefore");
        QTest::addColumn<QString>("message");
        // Texts typed into Edit1 to Edit4; a null text leaves its field as it is.
        const QString keep;
        QTest::newRow("letters in P min") << QStringList{"abc", keep, keep, keep} << Action::go << false
                                          << "'abc' is not a valid floating point value.";
        QTest::newRow("letters after a drawing") << QStringList{"abc", keep, keep, keep} << Action::go << true
                                                 << "'abc' is not a valid floating point value.";
        QTest::newRow("two bad texts: the first in order") << QStringList{"abc", "xyz", keep, keep} << Action::go
                                                           << true << "'abc' is not a valid floating point value.";
        QTest::newRow("the other separator")
            << QStringList{keep, foreign("0,5"), keep, keep} << Action::go << false
            << QString("'%1' is not a valid floating point value.").arg(foreign("0,5"));
        QTest::newRow("blanks kept in the message") << QStringList{keep, keep, " x ", keep} << Action::go << false
                                                    << "' x ' is not a valid floating point value.";
        QTest::newRow("overflow") << QStringList{keep, keep, keep, "1E400"} << Action::go << true
                                  << "Floating point overflow.";
        QTest::newRow("beyond the range, but not a number") << QStringList{keep, keep, keep, "1E400x"} << Action::go
                                                            << true << "'1E400x' is not a valid floating point value.";
        QTest::newRow("zoom with letters") << QStringList{"abc", keep, keep, keep} << Action::leftPress << true
                                           << "'abc' is not a valid floating point value.";
        QTest::newRow("zoom out beyond the double range")
            << QStringList{"-1E308", "1E308", keep, keep} << Action::rightPress << true << "Floating point overflow.";
    }

    void aBadTextShowsItsErrorAndChangesNothing() {
        QFETCH(QStringList, typed);
        QFETCH(Action, action);
        QFETCH(bool, drawnBefore);
        QFETCH(QString, message);
        typeTexts(localInitialTexts());
        if (drawnBefore) {
            QTest::mouseClick(&form().Button1->widget(), Qt::LeftButton);
        }
        const rtl::Bitmap before = drawnBefore ? *form().Image1->Picture().Graphic() : rtl::Bitmap(0, 0);
        const int progressBefore = form().ProgressBar1->Position();
        typeTexts(typed);
        const QStringList textsBefore = shownTexts();

        // Two actions, two boxes.
        for (int round = 1; round <= 2; ++round) {
            perform(action);
            QCOMPARE(boxes().size(), static_cast<std::size_t>(round));
            QCOMPARE(QString::fromStdString(boxes().back().caption), QString("Зельдавин"));
            QCOMPARE(QString::fromStdString(boxes().back().text), message);
        }
        QCOMPARE(shownTexts(), textsBefore);
        QCOMPARE(form().ProgressBar1->Position(), progressBefore);
        const rtl::Bitmap* picture = form().Image1->Picture().Graphic();
        QCOMPARE(picture != nullptr, drawnBefore);
        if (drawnBefore) {
            QVERIFY(samePixels(*picture, before));
        }

        // The window goes on: mend the fields and draw.
        drawTheInitialView();
        QCOMPARE(boxes().size(), std::size_t{2});
        QVERIFY(form().Image1->Picture().Graphic() != nullptr);
        QVERIFY(samePixels(*form().Image1->Picture().Graphic(), engineDrawing(boundTexts(localInitialTexts()))));
    }

    void saveBeforeAnyDrawingCreatesNothing() {
        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        typeInto(*form().Edit5, directory.filePath("picture"));
        QTest::mouseClick(&form().BitBtn1->widget(), Qt::LeftButton);
        QVERIFY(boxes().empty());
        QVERIFY(QDir(directory.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }

    void saveWritesTheLastDrawingAsBmp_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fileName");
        // A null name keeps the initial one.
        QTest::newRow("the initial name") << QString() << "Имя рисунка.JPG";
        QTest::newRow("an empty name") << ""
                                       << ".JPG";
        QTest::newRow("blanks around the name kept") << " a "
                                                     << " a .JPG";
        QTest::newRow("an extension of its own") << "copy.bmp"
                                                 << "copy.bmp.JPG";
    }

    // In the current directory, under the name's text followed by ".JPG", exactly as typed.
    void saveWritesTheLastDrawingAsBmp() {
        QFETCH(QString, name);
        QFETCH(QString, fileName);
        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        const CurrentDirectoryGuard inDirectory(directory.path().toStdString());
        drawTheInitialView();
        if (!name.isNull()) {
            typeInto(*form().Edit5, name);
        }
        QTest::mouseClick(&form().BitBtn1->widget(), Qt::LeftButton);
        QVERIFY(boxes().empty());
        QCOMPARE(QDir(directory.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{fileName});
        checkSaved(directory.filePath(fileName), *form().Image1->Picture().Graphic());
    }

    void aSecondSaveUnderTheSameNameReplacesTheFile() {
        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        const QString name = directory.filePath("picture");
        drawTheInitialView();
        typeInto(*form().Edit5, name);
        QTest::mouseClick(&form().BitBtn1->widget(), Qt::LeftButton);
        checkSaved(name + ".JPG", *form().Image1->Picture().Graphic());
        QTest::mouseClick(&form().Image1->widget(), Qt::RightButton, {}, QPoint(100, 400));
        QTest::mouseClick(&form().BitBtn1->widget(), Qt::LeftButton);
        checkSaved(name + ".JPG", *form().Image1->Picture().Graphic());
        QVERIFY(boxes().empty());
    }

    void saveIntoAMissingDirectoryShowsTheCreateError() {
        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        drawTheInitialView();
        const QString name = directory.filePath("missing/picture");
        typeInto(*form().Edit5, name);
        QTest::mouseClick(&form().BitBtn1->widget(), Qt::LeftButton);
        QCOMPARE(boxes().size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(boxes().front().text),
                 QString("Cannot create file \"%1.JPG\". No such file or directory.").arg(name));
        QVERIFY(QDir(directory.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        QVERIFY(form().Image1->Picture().Graphic() != nullptr);
    }

    // The file size limit stands in for a full disk: the write falls short.
    void saveBeyondTheFileSizeLimitShowsTheWriteError() {
        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        drawTheInitialView();
        const QString name = directory.filePath("picture");
        typeInto(*form().Edit5, name);
        {
            const FileSizeLimit limit(4096);
            QTest::mouseClick(&form().BitBtn1->widget(), Qt::LeftButton);
        }
        QCOMPARE(boxes().size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(boxes().front().caption), QString("Зельдавин"));
        QCOMPARE(QString::fromStdString(boxes().front().text), QString("Stream write error."));
        // The picture is not affected, and with room again the same Save writes it.
        QVERIFY(samePixels(*form().Image1->Picture().Graphic(), engineDrawing(boundTexts(localInitialTexts()))));
        QTest::mouseClick(&form().BitBtn1->widget(), Qt::LeftButton);
        QCOMPARE(boxes().size(), std::size_t{1});
        checkSaved(name + ".JPG", *form().Image1->Picture().Graphic());
    }

    void exitEndsTheLoop_data() {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("E.X.I.T") << false;
        QTest::newRow("close box") << true;
    }

    void exitEndsTheLoop() {
        QFETCH(bool, closeBox);
        if (Form1 == nullptr) {
            vcl::Application->CreateForm(Form1);
        }
        QCOMPARE(vcl::Application->MainForm(), Form1);
        QVERIFY(loopEndsWhenTheMainFormCloses(*Form1, closeBox ? nullptr : &Form1->Button2->widget()));
    }

private:
    [[nodiscard]] static QStringList localInitialTexts() {
        QStringList texts;
        for (const QString& text : initialTexts) {
            texts << local(text);
        }
        return texts;
    }

    [[nodiscard]] QStringList shownTexts() const {
        return {QString::fromStdString(form().Edit1->Text()), QString::fromStdString(form().Edit2->Text()),
                QString::fromStdString(form().Edit3->Text()), QString::fromStdString(form().Edit4->Text())};
    }

    // Types the initial view's texts as the locale writes them, and presses Go.
    void drawTheInitialView() {
        typeTexts(localInitialTexts());
        QTest::mouseClick(&form().Button1->widget(), Qt::LeftButton);
    }

    // Types each text that differs from its field's into Edit1 to Edit4, as a user mends them.
    void typeTexts(const QStringList& texts) {
        vcl::TEdit* const fields[] = {form().Edit1, form().Edit2, form().Edit3, form().Edit4};
        for (int index = 0; index < 4; ++index) {
            const QString& text = texts[index];
            if (!text.isNull() && QString::fromStdString(fields[index]->Text()) != text) {
                typeInto(*fields[index], text);
            }
        }
    }

    void perform(Action action) {
        switch (action) {
        case Action::go:
            QTest::mouseClick(&form().Button1->widget(), Qt::LeftButton);
            break;
        case Action::leftPress:
            QTest::mouseClick(&form().Image1->widget(), Qt::LeftButton, {}, QPoint(100, 100));
            break;
        case Action::rightPress:
            QTest::mouseClick(&form().Image1->widget(), Qt::RightButton, {}, QPoint(100, 100));
            break;
        }
    }

    // Replaces the field's text as a user does: click into it, select all, type.
    static void checkSaved(const QString& fileName, const rtl::Bitmap& picture) {
        QFile file(fileName);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(fileName));
        QCOMPARE(file.read(2), QByteArray("BM"));
        int width = 0;
        int height = 0;
        const std::vector<rtl::Color> pixels = decodedBmp(fileName, width, height);
        QCOMPARE(width, 500);
        QCOMPARE(height, 500);
        QCOMPARE(pixels.size(), std::size_t{500} * 500);
        for (int y = 0; y < 500; ++y) {
            for (int x = 0; x < 500; ++x) {
                QCOMPARE(pixels[static_cast<std::size_t>(y) * 500 + static_cast<std::size_t>(x)], picture.pixel(x, y));
            }
        }
    }
};

int main(int argc, char** argv) {
    return runVclTests<Unit1Test>(argc, argv);
}

#include "Unit1Test.moc"
