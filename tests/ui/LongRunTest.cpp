// Long runs of the main window: zooming out until the bounds leave the double range, and a seeded random run of
// presses, clicks and field edits, which must end with the window usable, only the errors the program describes and
// the heap where it was.
#include <malloc.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "EngineDrawing.h"
#include "FieldInput.h"
#include "MainWindowTest.h"
#include "VclTestMain.h"
#include "engine/BitmapSurface.h"
#include "engine/Renderer.h"
#include "rtl/Bitmap.h"
#include "ui/Unit1.h"
#include "vcl/TBitBtn.h"
#include "vcl/TButton.h"
#include "vcl/TEdit.h"
#include "vcl/TImage.h"

namespace {

// The pixels of the 500 x 500 picture.
constexpr std::ptrdiff_t pixelCount = std::ptrdiff_t{500} * 500;

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator keeps freed memory aside for a while, so the heap's size says nothing there.
constexpr bool heapIsMeasurable = false;
#else
constexpr bool heapIsMeasurable = true;
#endif

// Bytes the heap holds for the program, in small blocks and in mapped ones.
struct Bounds {
    double pMin;
    double pMax;
    double qMin;
    double qMax;
};

// A bound as its 15-digit text gives it back to the next drawing; nothing when it is beyond the double range.
[[nodiscard]] std::optional<double> storedThroughText(long double value) {
    const auto stored = static_cast<double>(value);
    if (!std::isfinite(stored)) {
        return std::nullopt;
    }
    std::array<char, 40> text{};
    std::snprintf(text.data(), text.size(), "%.14e", stored);
    return std::strtod(text.data(), nullptr);
}

// A right press at the middle of the 500 × 500 picture: centre (ΔP × 250) / 500 + P min, half extent ΔP.
[[nodiscard]] std::optional<Bounds> zoomedOutAtTheCentre(const Bounds& bounds) {
    const long double deltaP = static_cast<long double>(bounds.pMax) - bounds.pMin;
    const long double deltaQ = static_cast<long double>(bounds.qMax) - bounds.qMin;
    const long double centreP = deltaP * 250 / 500 + bounds.pMin;
    const long double centreQ = deltaQ * 250 / 500 + bounds.qMin;
    const auto pMin = storedThroughText(centreP - deltaP);
    const auto qMin = storedThroughText(centreQ - deltaQ);
    const auto pMax = storedThroughText(centreP + deltaP);
    const auto qMax = storedThroughText(centreQ + deltaQ);
    if (!pMin || !qMin || !pMax || !qMax) {
        return std::nullopt;
    }
    return Bounds{*pMin, *pMax, *qMin, *qMax};
}

// The texts of a comma locale read by the C library.
[[nodiscard]] std::vector<double> values(const std::vector<std::string>& texts) {
    std::vector<double> result;
    for (std::string text : texts) {
        std::replace(text.begin(), text.end(), ',', '.');
        result.push_back(std::strtod(text.c_str(), nullptr));
    }
    return result;
}

[[nodiscard]] std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

}  // namespace

class LongRunTest : public MainWindowTest {
    Q_OBJECT

private slots:
    // Each press at the centre doubles the extent, until a bound leaves the double range; the texts are compared
    // with the zoom worked out here from its description, in long double and through printf's 15 digits.
    void zoomingOutEndsInOverflowWithTheFieldsKept() {
        constexpr int presses = 1100;
        QWidget& image = form().Image1->widget();
        std::optional<Bounds> expected = Bounds{-1.5, 0.5, -1.0, 1.0};
        int firstFailure = 0;
        for (int press = 1; press <= presses; ++press) {
            const std::vector<std::string> before = texts();
            QTest::mouseClick(&image, Qt::RightButton, {}, QPoint(250, 250));
            const std::vector<std::string> after = texts();
            if (firstFailure == 0) {
                expected = zoomedOutAtTheCentre(*expected);
                if (!expected) {
                    firstFailure = press;
                }
            }
            if (firstFailure == 0) {
                if (!boxTexts().empty()) {
                    QFAIL(qPrintable(QString("press %1: %2").arg(press).arg(boxTexts().front().c_str())));
                }
                const std::vector<double> shown = values(after);
                const std::vector<double> worked = {expected->pMin, expected->pMax, expected->qMin, expected->qMax};
                QVERIFY2(shown == worked, qPrintable(QString("press %1: %2").arg(press).arg(after[0].c_str())));
            } else {
                QCOMPARE(boxTexts().size(), static_cast<std::size_t>(press - firstFailure + 1));
                QCOMPARE(boxTexts().back(), std::string("Floating point overflow."));
                QCOMPARE(after, before);
            }
        }
        // About a thousand presses, as the half extents grow from 1 to beyond 2^1023.
        QVERIFY(firstFailure > 1000 && firstFailure <= presses);
        qInfo("the press %d is the first to overflow", firstFailure);
        // The last drawing is that of the fields' texts.
        QVERIFY(samePicture(engineDrawing({texts()[0], texts()[1], texts()[2], texts()[3]})));
    }

    void randomRunEndsUsable() {
        constexpr unsigned seed = 20240607;
        constexpr int events = 1000;
        // Heap growth allowed from the end of the warm-up to the end of the run: a quarter of what a leak of 4 KB
        // per drawing would add, some four times what the run adds of Qt's own caches.
        constexpr std::size_t heapSlack = 256 << 10;
        constexpr int warmUp = 200;
        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        QVERIFY(QDir(directory.path()).mkdir("sub"));
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(directory.path()));
        const std::vector<QString> names = {"pic", "sub/pic", "missing/pic", "", "sub", "sub/../pic", "pic.bmp"};
        const std::vector<QString> fixedTexts = {"",         " ",   "-",     ",",      "E5",
                                                 "1.5",      "abc", "1E400", "-1E400", "1e-400",
                                                 "  -1,5  ", "0",   "-0",    "+,5",    "1,7976931348623157E308",
                                                 "-1,5",     "0,5", "-1",    "1",      "1,5E20",
                                                 "4,9E-324", "1E15"};

        std::mt19937 random(seed);
        const auto chance = [&random](int percent) {
            return std::uniform_int_distribution<int>(0, 99)(random) < percent;
        };
        const auto number = [&random]() {
            std::uniform_int_distribution<int> digit(0, 9);
            QString text = std::uniform_int_distribution<int>(0, 1)(random) == 0 ? "-" : "";
            text += QString::number(digit(random));
            text += ",";
            for (int i = std::uniform_int_distribution<int>(0, 6)(random); i > 0; --i) {
                text += QString::number(digit(random));
            }
            if (std::uniform_int_distribution<int>(0, 3)(random) == 0) {
                text += "E" + QString::number(std::uniform_int_distribution<int>(-330, 330)(random));
            }
            return text;
        };

        std::size_t heapAfterWarmUp = 0;
        std::map<std::string, int> kinds;
        std::map<std::string, int> actions;
        bool drawn = false;
        for (int event = 1; event <= events; ++event) {
            const std::size_t boxesBefore = boxTexts().size();
            const int kind = std::uniform_int_distribution<int>(0, 99)(random);
            bool savePressed = false;
            const char* action = kind < 35   ? "presses on the picture"
                                 : kind < 50 ? "Go"
                                 : kind < 60 ? "Save"
                                             : "field edits";
            ++actions[action];
            if (kind < 35) {
                const Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
                const QPoint at(std::uniform_int_distribution<int>(0, 499)(random),
                                std::uniform_int_distribution<int>(0, 499)(random));
                QTest::mouseClick(&form().Image1->widget(), buttons[std::uniform_int_distribution<int>(0, 2)(random)],
                                  {}, at);
            } else if (kind < 50) {
                QTest::mouseClick(&form().Button1->widget(), Qt::LeftButton);
            } else if (kind < 60) {
                savePressed = true;
                QTest::mouseClick(&form().BitBtn1->widget(), Qt::LeftButton);
            } else if (kind < 95) {
                vcl::TEdit* fields[] = {form().Edit1, form().Edit2, form().Edit3, form().Edit4};
                vcl::TEdit& field = *fields[std::uniform_int_distribution<int>(0, 3)(random)];
                typeInto(
                    field,
                    chance(50)
                        ? number()
                        : fixedTexts[std::uniform_int_distribution<std::size_t>(0, fixedTexts.size() - 1)(random)]);
            } else {
                typeInto(*form().Edit5, names[std::uniform_int_distribution<std::size_t>(0, names.size() - 1)(random)]);
            }
            drawn = drawn || form().Image1->Picture().Graphic() != nullptr;

            QVERIFY2(boxTexts().size() <= boxesBefore + 1, qPrintable(QString("event %1 showed two boxes").arg(event)));
            if (boxTexts().size() > boxesBefore) {
                const std::string kindOfError = describedError(boxTexts().back(), savePressed);
                QVERIFY2(
                    !kindOfError.empty(),
                    qPrintable(QString("event %1: undescribed error %2").arg(event).arg(boxTexts().back().c_str())));
                ++kinds[kindOfError];
            }
            if (event == warmUp) {
                heapAfterWarmUp = heapInUse();
            }
        }
        QVERIFY(drawn);
        if (heapIsMeasurable) {
            const std::size_t heapAtEnd = heapInUse();
            QVERIFY2(heapAtEnd <= heapAfterWarmUp + heapSlack,
                     qPrintable(QString("the heap grew from %1 to %2 bytes").arg(heapAfterWarmUp).arg(heapAtEnd)));
        }
        qInfo("heap in use after %d events: %zu bytes, after %d: %zu", warmUp, heapAfterWarmUp, events, heapInUse());
        for (const auto& [action, count] : actions) {
            qInfo("%d %s", count, action.c_str());
        }
        for (const auto& [kindOfError, count] : kinds) {
            qInfo("%d boxes: %s", count, kindOfError.c_str());
        }

        // Usable: the initial view draws and saves as at the start.
        const std::vector<QString> initial = {"-1,5", "0,5", "-1", "1"};
        vcl::TEdit* fields[] = {form().Edit1, form().Edit2, form().Edit3, form().Edit4};
        for (int i = 0; i < 4; ++i) {
            typeInto(*fields[i], initial[static_cast<std::size_t>(i)]);
        }
        typeInto(*form().Edit5, "final");
        const std::size_t boxesBefore = boxTexts().size();
        QTest::mouseClick(&form().Button1->widget(), Qt::LeftButton);
        QTest::mouseClick(&form().BitBtn1->widget(), Qt::LeftButton);
        QCOMPARE(boxTexts().size(), boxesBefore);
        QVERIFY(samePicture(engineDrawing({"-1,5", "0,5", "-1", "1"})));
        QFile saved(directory.filePath("final.JPG"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.size(), qint64{54 + 1500 * 500});
        QVERIFY(QDir::setCurrent(previous));
    }

private:
    [[nodiscard]] std::vector<std::string> texts() const {
        return {form().Edit1->Text(), form().Edit2->Text(), form().Edit3->Text(), form().Edit4->Text()};
    }

    [[nodiscard]] bool samePicture(const rtl::Bitmap& expected) const {
        const rtl::Bitmap* picture = form().Image1->Picture().Graphic();
        return picture != nullptr &&
               std::equal(expected.data(), expected.data() + pixelCount, picture->data(), picture->data() + pixelCount);
    }

    // Which of the program's errors the box shows, or "" for one it does not describe.
    [[nodiscard]] std::string describedError(const std::string& text, bool savePressed) const {
        if (savePressed) {
            const std::string name =
                QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromStdString(form().Edit5->Text()) + ".JPG"))
                    .toStdString();
            const std::set<std::string> reasons = {"No such file or directory", "Is a directory"};
            const std::string createError = "Cannot create file \"" + name + "\". ";
            for (const std::string& reason : reasons) {
                if (text == createError + reason + '.') {
                    return "create error: " + reason;
                }
            }
            return text == "Stream write error." ? "write error" : "";
        }
        if (text == "Floating point overflow.") {
            return "overflow";
        }
        for (const std::string& field : texts()) {
            if (text == "'" + field + "' is not a valid floating point value.") {
                return "conversion error";
            }
        }
        return "";
    }
};

int main(int argc, char** argv) {
    return runVclTests<LongRunTest>(argc, argv);
}

#include "LongRunTest.moc"
