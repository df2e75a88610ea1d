// Tests of the layout builder: a form built from its layout, and every mismatch named with its line.
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>

#include "TestForm.h"
#include "VclTestMain.h"
#include "rtl/Exception.h"
#include "vcl/ELayoutError.h"
#include "vcl/Published.h"
#include "vcl/TButton.h"
#include "vcl/TEdit.h"
#include "vcl/TImage.h"
#include "vcl/TProgressBar.h"

namespace {

// The standard layout with its first `find` replaced.
[[nodiscard]] std::string edited(const std::string& find, const std::string& replace) {
    std::string layout = TestForm::standardLayout;
    const std::size_t at = layout.find(find);
    if (at == std::string::npos) {
        qFatal("the test layout holds no \"%s\"", find.c_str());
    }
    return layout.replace(at, find.size(), replace);
}

// A form that reads its layout by name from those compiled in, as the program's forms do.
class NamedLayoutForm final : public vcl::TForm {
public:
    explicit NamedLayoutForm(const std::string& name) {
        vcl::Published<NamedLayoutForm> published(*this, "TNamedLayoutForm");
        ReadLayout(name, published);
    }
};

}  // namespace

class LayoutBuilderTest : public QObject {
    Q_OBJECT

private slots:
    void bindsEveryPublishedField() {
        TestForm form;
        QCOMPARE(form.Name(), std::string("TestForm1"));
        QCOMPARE(form.widget().objectName(), QString("TestForm1"));
        const std::pair<const char*, vcl::TControl*> fields[] = {{"Image1", form.Image1},
                                                                 {"Edit1", form.Edit1},
                                                                 {"Button1", form.Button1},
                                                                 {"ProgressBar1", form.ProgressBar1}};
        for (const auto& [name, field] : fields) {
            QVERIFY(field != nullptr);
            QCOMPARE(form.FindComponent(name), field);
            QCOMPARE(form.widget().findChild<QWidget*>(name), &field->widget());
        }
        QCOMPARE(form.FindComponent("Nothing"), nullptr);
    }

    void destroyingTheFormDeletesEveryWidgetOnce() {
        auto form = std::make_unique<TestForm>();
        QList<QPointer<QWidget>> widgets{&form->widget()};
        for (QWidget* child : form->widget().findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            widgets << child;
        }
        QCOMPARE(widgets.size(), 5);
        form.reset();
        for (const QPointer<QWidget>& widget : widgets) {
            QVERIFY(widget.isNull());
        }
    }

    void setsTheWindowAndTheControls() {
        TestForm form;
        QWidget& window = form.widget();
        QCOMPARE(window.windowTitle(), QString("Test form"));
        QCOMPARE(window.size(), QSize(300, 200));
        QCOMPARE(window.minimumSize(), QSize(300, 200));
        QCOMPARE(window.maximumSize(), QSize(300, 200));
        QCOMPARE(window.pos(), QPoint(100, 50));
        QCOMPARE(window.palette().color(QPalette::Window), QColor(166, 202, 240));
        QVERIFY(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(form.Image1->widget().geometry(), QRect(10, 10, 100, 80));
        QCOMPARE(form.Button1->widget().geometry(), QRect(120, 40, 80, 25));
        QCOMPARE(form.Edit1->Text(), std::string("x"));
        QCOMPARE(static_cast<QPushButton&>(form.Button1->widget()).text(), QString("Go"));
        // A hint shows only where the control turns hints on.
        QCOMPARE(form.Button1->widget().toolTip(), QString("shown"));
        QCOMPARE(form.Edit1->widget().toolTip(), QString());
    }

    void ordersTabsAndFocusesTheFirst() {
        TestForm form;
        QCOMPARE(form.Button1->TabOrder(), 0);
        QCOMPARE(form.Edit1->TabOrder(), 1);
        QCOMPARE(form.ProgressBar1->TabOrder(), 2);
        QVERIFY(!form.ProgressBar1->TabStop());
        QCOMPARE(form.ProgressBar1->widget().focusPolicy(), Qt::NoFocus);
        form.Show();
        QVERIFY(QTest::qWaitForWindowActive(&form.widget()));
        QCOMPARE(QApplication::focusWidget(), &form.Button1->widget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), &form.Edit1->widget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), &form.Button1->widget());
    }

    void bindsTheHandlers() {
        TestForm form;
        form.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&form.widget()));
        QTest::mouseClick(&form.Button1->widget(), Qt::LeftButton);
        QCOMPARE(form.clicks.size(), std::size_t{1});
        QCOMPARE(form.clicks.front(), form.Button1);
        QTest::mousePress(&form.Image1->widget(), Qt::LeftButton, {}, QPoint(3, 4));
        QCOMPARE(form.mouseDowns.size(), std::size_t{1});
        QCOMPARE(form.mouseDowns.front().sender, form.Image1);
    }

    void failsWithTheLine_data() {
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("replace");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("message");
        QTest::newRow("form class") << "TTestForm"
                                    << "TForm1" << 1 << "The layout describes a TForm1, the form is a TTestForm";
        QTest::newRow("unknown class") << "Edit1: TEdit"
                                       << "Edit1: TMemo" << 16 << "Unknown class TMemo";
        QTest::newRow("unpublished name") << "Edit1: TEdit"
                                          << "Edit9: TEdit" << 16 << "The form publishes no field Edit9";
        QTest::newRow("field of another class")
            << "Edit1: TEdit"
            << "Edit1: TButton" << 16 << "The field Edit1 of the form is not a TButton";
        QTest::newRow("unknown property") << "Text = 'x'"
                                          << "Lines = 'x'" << 23 << "Unknown property Lines of TEdit";
        QTest::newRow("form property") << "Color = clSkyBlue"
                                       << "Colour = clSkyBlue" << 8 << "Unknown property Colour of TTestForm";
        QTest::newRow("event of another class")
            << "Text = 'x'"
            << "OnClick = Button1Click" << 23 << "Unknown property OnClick of TEdit";
        QTest::newRow("unknown handler") << "OnClick = Button1Click"
                                         << "OnClick = Button9Click" << 34
                                         << "The form publishes no handler Button9Click";
        QTest::newRow("handler of another kind")
            << "OnClick = Button1Click"
            << "OnClick = Image1MouseDown" << 34 << "Image1MouseDown does not fit the event OnClick";
        QTest::newRow("field as handler") << "OnClick = Button1Click"
                                          << "OnClick = Edit1" << 34 << "Edit1 does not fit the event OnClick";
        QTest::newRow("unused handler") << "    OnClick = Button1Click\n"
                                        << "" << 1
                                        << "The form publishes Button1Click, which the layout of TestForm1 lacks";
        QTest::newRow("missing control")
            << "  object ProgressBar1: TProgressBar\n    Left = 10\n    Top = 100\n    Width = 200\n    Height = 20\n"
               "    TabOrder = 2\n  end\n"
            << "" << 1 << "The form publishes ProgressBar1, which the layout of TestForm1 lacks";
        QTest::newRow("second control of a name") << "Button1: TButton"
                                                  << "Edit1: TButton" << 25 << "A second control named Edit1";
        QTest::newRow("control inside a control") << "    Text = 'x'\n"
                                                  << "    object Inner: TEdit\n    end\n"
                                                  << 23 << "A TEdit cannot hold other controls";
        QTest::newRow("number as text") << "Caption = 'Go'"
                                        << "Caption = 5" << 32 << "Caption needs a text in quotes";
        QTest::newRow("text as number") << "Left = 120"
                                        << "Left = 'a'" << 17 << "Left needs a number";
        QTest::newRow("number too large") << "Left = 120"
                                          << "Left = 3000000000" << 17 << "The value of Left is out of range";
        QTest::newRow("not a boolean") << "ShowHint = True"
                                       << "ShowHint = Yes" << 31 << "ShowHint needs True or False";
        QTest::newRow("unknown cursor") << "Text = 'x'"
                                        << "Cursor = crCross" << 23 << "Unsupported value of Cursor";
        QTest::newRow("unknown colour") << "clSkyBlue"
                                        << "clPink" << 8 << "Unsupported value of Color";
        QTest::newRow("unknown border") << "bsToolWindow"
                                        << "bsDialog" << 4 << "Unsupported value of BorderStyle";
        QTest::newRow("negative tab order") << "TabOrder = 1"
                                            << "TabOrder = -1" << 22 << "TabOrder cannot be negative";
        QTest::newRow("parse error") << "  end\nend\n"
                                     << "  end\n"
                                     << 43 << "Missing \"end\" of TestForm1";
    }

    void failsWithTheLine() {
        QFETCH(QString, find);
        QFETCH(QString, replace);
        QFETCH(int, line);
        QFETCH(QString, message);
        const std::string layout = edited(find.toStdString(), replace.toStdString());
        try {
            TestForm form(layout);
            QFAIL("the layout was accepted");
        } catch (const vcl::ELayoutError& error) {
            QCOMPARE(error.line(), line);
            QCOMPARE(QString::fromStdString(error.message()),
                     QString("Test.layout, line %1: %2").arg(line).arg(message));
        }
    }

    void aLayoutNotCompiledInIsNamedInTheError() {
        try {
            NamedLayoutForm form("Missing.layout");
            QFAIL("a layout that is not compiled in was read");
        } catch (const rtl::Exception& error) {
            QCOMPARE(QString(error.what()), QString("Cannot read the layout Missing.layout"));
        }
    }
};

int main(int argc, char** argv) {
    return runVclTests<LayoutBuilderTest>(argc, argv);
}

#include "LayoutBuilderTest.moc"
