// Tests of the application object: the error box and its text, where exceptions stop, the loop's end, the locale.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "DecimalSeparatorGuard.h"
#include "TestForm.h"
#include "VclTestMain.h"
#include "rtl/Exception.h"
#include "rtl/NumberFormat.h"
#include "vcl/TButton.h"
#include "vcl/TImage.h"

class ApplicationTest : public QObject {
    Q_OBJECT

private slots:
    void init() { boxes_.emplace(); }

    void cleanup() { boxes_.reset(); }

    void appendsAFullStopAfterCharactersBeyondIt_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "'abc' is not a valid floating point value"
                                << "'abc' is not a valid floating point value.";
        QTest::newRow("full stop") << "Stream write error."
                                   << "Stream write error.";
        QTest::newRow("blank") << "ends in a blank "
                               << "ends in a blank ";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("digit") << "error 1"
                               << "error 1.";
        QTest::newRow("slash, just after the full stop") << "a/b/"
                                                         << "a/b/.";
        QTest::newRow("hyphen, just before it") << "a-"
                                                << "a-";
        QTest::newRow("exclamation") << "Stop!"
                                     << "Stop!";
        QTest::newRow("Cyrillic") << "Ошибка"
                                  << "Ошибка.";
    }

    void appendsAFullStopAfterCharactersBeyondIt() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        vcl::Application->ShowException(rtl::EConvertError(message.toStdString()));
        QCOMPARE(boxes().size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(boxes().front().caption), QString("Зельдавин"));
        QCOMPARE(QString::fromStdString(boxes().front().text), shown);
    }

    void showsTheRealBox() {
        boxes_.reset();
        QString text;
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QList<QAbstractButton*> buttons;
        QMessageBox::StandardButton okRole = QMessageBox::NoButton;
        bool modal = false;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                return;
            }
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            buttons = box->buttons();
            modal = box->isModal();
            okRole = buttons.size() == 1 ? box->standardButton(buttons.front()) : QMessageBox::NoButton;
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        // Should the box not appear, nothing would close it: end the wait with a failure instead.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, this, [] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                    box->done(QMessageBox::Cancel);
                }
            }
        });
        guard.start(10000);
        vcl::Application->ShowException(rtl::EConvertError("'<abc>' is not a valid floating point value"));
        QCOMPARE(text, QString("'<abc>' is not a valid floating point value."));
        QCOMPARE(title, QString("Зельдавин"));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(okRole, QMessageBox::Ok);
        QVERIFY(modal);
    }

    void showsEachErrorOfAHandlerOnce_data() {
        QTest::addColumn<bool>("runtimeError");
        QTest::newRow("rtl error") << false;
        QTest::newRow("standard error") << true;
    }

    void showsEachErrorOfAHandlerOnce() {
        QFETCH(bool, runtimeError);
        TestForm form;
        form.clickAction = [runtimeError] {
            if (runtimeError) {
                throw std::runtime_error("bad thing");
            }
            throw rtl::EConvertError("'abc' is not a valid floating point value");
        };
        form.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&form.widget()));
        QTest::mouseClick(&form.Button1->widget(), Qt::LeftButton);
        QTest::mouseClick(&form.Button1->widget(), Qt::LeftButton);
        QCOMPARE(form.clicks.size(), std::size_t{2});
        QCOMPARE(boxes().size(), std::size_t{2});
        const std::string expected = runtimeError ? "bad thing." : "'abc' is not a valid floating point value.";
        QCOMPARE(boxes()[0].text, expected);
        QCOMPARE(boxes()[1].text, expected);
    }

    void clickLeavesErrorsToItsCaller() {
        TestForm form;
        form.clickAction = [] { throw rtl::EOverflow(); };
        QVERIFY_THROWS_EXCEPTION(rtl::EOverflow, form.Button1->Click());
        QCOMPARE(form.clicks.size(), std::size_t{1});
        QVERIFY(boxes().empty());
    }

    void aClickInsideAHandlerEndsItWithOneBox() {
        TestForm form;
        bool afterClick = false;
        form.clickAction = [] { throw rtl::EOverflow(); };
        form.mouseDownAction = [&] {
            form.Button1->Click();
            afterClick = true;
        };
        form.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&form.widget()));
        QTest::mousePress(&form.Image1->widget(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(form.mouseDowns.size(), std::size_t{1});
        QCOMPARE(form.clicks.size(), std::size_t{1});
        QVERIFY(!afterClick);
        QCOMPARE(boxes().size(), std::size_t{1});
        QCOMPARE(boxes().front().text, std::string("Floating point overflow."));
    }

    void closingTheMainFormEndsTheLoop_data() {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("a handler closes it") << false;
        QTest::newRow("the close box") << true;
    }

    void closingTheMainFormEndsTheLoop() {
        QFETCH(bool, closeBox);
        static TestForm* mainForm = nullptr;
        if (mainForm == nullptr) {
            vcl::Application->CreateForm(mainForm);
        }
        QCOMPARE(vcl::Application->MainForm(), mainForm);
        mainForm->clickAction = [] { mainForm->Close(); };
        QVERIFY(loopEndsWhenTheMainFormCloses(*mainForm, closeBox ? nullptr : &mainForm->Button1->widget()));
    }

    void closingAnotherFormKeepsTheLoop() {
        TestForm other;
        other.Show();
        bool stillRunning = false;
        QTimer::singleShot(0, this, [&] { other.Close(); });
        QTimer::singleShot(50, this, [&] {
            stillRunning = true;
            QCoreApplication::exit(0);
        });
        QApplication::exec();
        QVERIFY(stillRunning);
    }

    void readsTheDecimalSeparatorAtStartAndOnALocaleChange() {
        const QString expected = expectedDecimalSeparator();
        QVERIFY2(!expected.isEmpty(), "EXPECTED_DECIMAL_SEPARATOR names the separator of the test's locale");
        QCOMPARE(QString::fromStdString(rtl::decimalSeparator()), expected);
        const DecimalSeparatorGuard other("#");
        QEvent change(QEvent::LocaleChange);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
        QCOMPARE(QString::fromStdString(rtl::decimalSeparator()), expected);
    }

private:
    [[nodiscard]] const std::vector<RecordedErrorBoxes::Box>& boxes() const { return boxes_->boxes(); }

    std::optional<RecordedErrorBoxes> boxes_;
};

int main(int argc, char** argv) {
    return runVclTests<ApplicationTest>(argc, argv);
}

#include "ApplicationTest.moc"
