// Whatever a handler throws stops at the application's dispatch and reaches the error box, one box per action.
#include <QTest>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestForm.h"
#include "VclTestMain.h"
#include "rtl/Exception.h"
#include "vcl/TButton.h"
#include "vcl/TImage.h"

namespace {

struct NotAnException {
    int code = 7;
};

using Thrower = std::function<void()>;

}  // namespace

Q_DECLARE_METATYPE(Thrower)

class ExceptionDispatchTest : public QObject {
    Q_OBJECT

private slots:
    void init() { recorded_ = std::make_unique<RecordedErrorBoxes>(); }

    void cleanup() { recorded_.reset(); }

    void everyExceptionEndsInOneBox_data() {
        QTest::addColumn<Thrower>("thrower");
        QTest::addColumn<bool>("fromTheImage");
        QTest::addColumn<QString>("shown");
        const Thrower convertError = [] { throw rtl::EConvertError("'abc' is not a valid floating point value"); };
        const Thrower standardError = [] { throw std::length_error("too long"); };
        const Thrower integer = [] { throw 42; };
        const Thrower object = [] { throw NotAnException{}; };
        const Thrower text = [] { throw "a C string"; };
        QTest::newRow("run-time library error")
            << convertError << false << "'abc' is not a valid floating point value.";
        QTest::newRow("standard error") << standardError << false << "too long.";
        QTest::newRow("an int") << integer << false << "Unknown exception.";
        QTest::newRow("a class of its own") << object << false << "Unknown exception.";
        QTest::newRow("a C string") << text << false << "Unknown exception.";
        QTest::newRow("a class of its own, from a press on the image") << object << true << "Unknown exception.";
    }

    void everyExceptionEndsInOneBox() {
        QFETCH(Thrower, thrower);
        QFETCH(bool, fromTheImage);
        QFETCH(QString, shown);
        TestForm form;
        form.clickAction = thrower;
        form.mouseDownAction = thrower;
        form.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&form.widget()));
        for (int action = 1; action <= 2; ++action) {
            if (fromTheImage) {
                QTest::mousePress(&form.Image1->widget(), Qt::LeftButton, {}, QPoint(5, 5));
                QTest::mouseRelease(&form.Image1->widget(), Qt::LeftButton, {}, QPoint(5, 5));
            } else {
                QTest::mouseClick(&form.Button1->widget(), Qt::LeftButton);
            }
            QCOMPARE(boxes().size(), static_cast<std::size_t>(action));
            QCOMPARE(QString::fromStdString(boxes().back()), shown);
        }
        // The loop goes on as before.
        form.clickAction = nullptr;
        QTest::mouseClick(&form.Button1->widget(), Qt::LeftButton);
        QCOMPARE(boxes().size(), std::size_t{2});
        QCOMPARE(form.clicks.size(), fromTheImage ? std::size_t{1} : std::size_t{3});
    }

private:
    [[nodiscard]] std::vector<std::string> boxes() const { return recorded_->texts(); }

    std::unique_ptr<RecordedErrorBoxes> recorded_;
};

int main(int argc, char** argv) {
    return runVclTests<ExceptionDispatchTest>(argc, argv);
}

#include "ExceptionDispatchTest.moc"
