// Tests of what a screen reader gets from the toolkit's controls through Qt's accessibility interfaces: roles, names
// from labels and hints, the labels' relations, the progress bar's value, the buttons' press action; and the layout's
// FocusControl references. The value's change events need the platform's bridge: tests/e2e hears them through AT-SPI.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>

#include "VclTestMain.h"
#include "vcl/ELayoutError.h"
#include "vcl/Published.h"
#include "vcl/TButton.h"
#include "vcl/TEdit.h"
#include "vcl/TImage.h"
#include "vcl/TLabel.h"
#include "vcl/TProgressBar.h"

Q_DECLARE_METATYPE(QAccessible::Role)

namespace {

const std::string labelledLayout =
    "object ReadForm1: TReadForm\n"                                 // 1
    "  Caption = 'Read aloud'\n"                                    // 2
    "  ClientWidth = 300\n"                                         // 3
    "  ClientHeight = 200\n"                                        // 4
    "  object Label1: TLabel\n"                                     // 5
    "    Left = 10\n"                                               // 6
    "    Top = 10\n"                                                // 7
    "    Caption = 'P min'\n"                                       // 8
    "    FocusControl = Edit1\n"                                    // 9
    "  end\n"                                                       // 10
    "  object Image1: TImage\n"                                     // 11
    "    Left = 10\n"                                               // 12
    "    Top = 100\n"                                               // 13
    "    Width = 50\n"                                              // 14
    "    Height = 50\n"                                             // 15
    "    Hint = 'A picture'\n"                                      // 16
    "  end\n"                                                       // 17
    "  object Edit1: TEdit\n"                                       // 18
    "    Left = 10\n"                                               // 19
    "    Top = 30\n"                                                // 20
    "    Hint = 'The lower bound. Any number'\n"                    // 21
    "    ShowHint = True\n"                                         // 22
    "  end\n"                                                       // 23
    "  object Edit2: TEdit\n"                                       // 24
    "    Left = 10\n"                                               // 25
    "    Top = 60\n"                                                // 26
    "    Hint = 'Name the file. It is saved where you started!'\n"  // 27
    "    ShowHint = True\n"                                         // 28
    "  end\n"                                                       // 29
    "  object ProgressBar1: TProgressBar\n"                         // 30
    "    Left = 100\n"                                              // 31
    "    Top = 100\n"                                               // 32
    "    Hint = 'Progress'\n"                                       // 33
    "    ShowHint = True\n"                                         // 34
    "  end\n"                                                       // 35
    "  object Button1: TButton\n"                                   // 36
    "    Left = 100\n"                                              // 37
    "    Top = 10\n"                                                // 38
    "    Caption = 'Go'\n"                                          // 39
    "    Hint = 'Draws'\n"                                          // 40
    "    ShowHint = True\n"                                         // 41
    "    OnClick = Button1Click\n"                                  // 42
    "  end\n"                                                       // 43
    "end\n";                                                        // 44

// A label for one of two fields, a picture, a progress bar and a button, each with a hint but the label.
class ReadForm final : public vcl::TForm {
public:
    explicit ReadForm(const std::string& layout) {
        vcl::Published<ReadForm> published(*this, "TReadForm");
        published.field("Label1", &ReadForm::Label1)
            .field("Image1", &ReadForm::Image1)
            .field("Edit1", &ReadForm::Edit1)
            .field("Edit2", &ReadForm::Edit2)
            .field("ProgressBar1", &ReadForm::ProgressBar1)
            .field("Button1", &ReadForm::Button1)
            .handler("Button1Click", &ReadForm::Button1Click);
        LoadLayout(layout, "Read.layout", published);
    }

    vcl::TLabel* Label1 = nullptr;
    vcl::TImage* Image1 = nullptr;
    vcl::TEdit* Edit1 = nullptr;
    vcl::TEdit* Edit2 = nullptr;
    vcl::TProgressBar* ProgressBar1 = nullptr;
    vcl::TButton* Button1 = nullptr;
    int clicks = 0;

    void Button1Click(vcl::TObject* /*Sender*/) { ++clicks; }
};

[[nodiscard]] QAccessibleInterface& accessible(const vcl::TControl& control) {
    QAccessibleInterface* found = QAccessible::queryAccessibleInterface(&control.widget());
    if (found == nullptr) {
        qFatal("%s has no accessible interface", control.Name().c_str());
    }
    return *found;
}

// The widgets that a control's relations of one kind lead to.
[[nodiscard]] QList<QObject*> related(const vcl::TControl& control, QAccessible::Relation relation) {
    QList<QObject*> objects;
    for (const auto& [other, kind] : accessible(control).relations(relation)) {
        objects << other->object();
    }
    return objects;
}

}  // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void init() { form_ = std::make_unique<ReadForm>(labelledLayout); }
    void cleanup() { form_.reset(); }

    void readsRolesNamesAndDescriptions_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::newRow("the window, by its caption") << "ReadForm1" << QAccessible::Window << "Read aloud"
                                                    << "";
        QTest::newRow("a label") << "Label1" << QAccessible::StaticText << "P min"
                                 << "";
        QTest::newRow("the picture, by its hint") << "Image1" << QAccessible::Graphic << "A picture"
                                                  << "";
        QTest::newRow("a field by its label, not its hint") << "Edit1" << QAccessible::EditableText << "P min"
                                                            << "The lower bound. Any number";
        QTest::newRow("a field without a label, by its hint's first sentence")
            << "Edit2" << QAccessible::EditableText << "Name the file"
            << "Name the file. It is saved where you started!";
        QTest::newRow("the progress bar, by its hint") << "ProgressBar1" << QAccessible::ProgressBar << "Progress"
                                                       << "Progress";
        QTest::newRow("a button, by its caption") << "Button1" << QAccessible::Button << "Go"
                                                  << "Draws";
    }

    void readsRolesNamesAndDescriptions() {
        QFETCH(QString, control);
        QFETCH(QAccessible::Role, role);
        QFETCH(QString, name);
        QFETCH(QString, description);
        const vcl::TControl& found = control == "ReadForm1" ? *form_ : *form_->FindComponent(control.toStdString());
        const QAccessibleInterface& read = accessible(found);
        QCOMPARE(read.role(), role);
        QCOMPARE(read.text(QAccessible::Name), name);
        QCOMPARE(read.text(QAccessible::Description), description);
    }

    void theLabelLabelsItsControlAndNoOther() {
        QCOMPARE(related(*form_->Edit1, QAccessible::Label), QList<QObject*>{&form_->Label1->widget()});
        QCOMPARE(related(*form_->Label1, QAccessible::Labelled), QList<QObject*>{&form_->Edit1->widget()});
        QVERIFY(related(*form_->Edit2, QAccessible::Label).isEmpty());
    }

    void theProgressBarHasAValueThatOnlyItMoves() {
        QAccessibleValueInterface* value = accessible(*form_->ProgressBar1).valueInterface();
        if (value == nullptr) {
            QFAIL("the progress bar has no value");
        }
        QCOMPARE(value->minimumValue().toInt(), 0);
        QCOMPARE(value->maximumValue().toInt(), 100);
        QCOMPARE(value->currentValue().toInt(), 0);
        form_->ProgressBar1->SetPosition(37);
        QCOMPARE(value->currentValue().toInt(), 37);
        value->setCurrentValue(80);
        QCOMPARE(form_->ProgressBar1->Position(), 37);
        QCOMPARE(value->currentValue().toInt(), 37);
    }

    void aButtonsPressActionClicksIt() {
        QAccessibleActionInterface* actions = accessible(*form_->Button1).actionInterface();
        if (actions == nullptr) {
            QFAIL("the button has no actions");
        }
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(QTest::qWaitFor([this] { return form_->clicks > 0; }));
        QCOMPARE(form_->clicks, 1);
    }

    // What a control announces reaches the platform's bridge as Qt 6.8's announcement, from the control, politely,
    // its words whole; Qt 6.4 has no announcement, and nothing goes out.
    void anAnnouncementReachesTheBridgeFromItsControl() {
        QAccessible::setActive(true);
        heard_.clear();
        QAccessible::installUpdateHandler(&hear);
        form_->Button1->announce("Рисунок сохранён: Имя рисунка.JPG");
        form_->announce("Рисунок готов");
        QAccessible::installUpdateHandler(nullptr);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        QCOMPARE(heard_, QStringList({"Button1, polite: Рисунок сохранён: Имя рисунка.JPG",
                                      "ReadForm1, polite: Рисунок готов"}));
#else
        QCOMPARE(heard_, QStringList());
#endif
    }

    void failsOnAReferenceThatNamesNoFocusableControl_data() {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such control") << "FocusControl = Edit9"
                                         << "The form publishes no control Edit9";
        QTest::newRow("a handler") << "FocusControl = Button1Click"
                                   << "The form publishes no control Button1Click";
        QTest::newRow("a control that takes no focus") << "FocusControl = Image1"
                                                       << "Image1 cannot take the focus";
        QTest::newRow("not a name") << "FocusControl = 'Edit1'"
                                    << "FocusControl needs a name";
    }

    void failsOnAReferenceThatNamesNoFocusableControl() {
        QFETCH(QString, reference);
        QFETCH(QString, message);
        std::string layout = labelledLayout;
        const std::string original = "FocusControl = Edit1";
        layout.replace(layout.find(original), original.size(), reference.toStdString());
        try {
            ReadForm form(layout);
            QFAIL("the layout was accepted");
        } catch (const vcl::ELayoutError& error) {
            QCOMPARE(QString::fromStdString(error.message()), "Read.layout, line 9: " + message);
        }
    }

private:
    // Each announcement the bridge would get: the name of the object it comes from, its politeness and its words.
    static void hear([[maybe_unused]] QAccessibleEvent* event) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        if (event->type() == QAccessible::Announcement) {
            const auto& announcement = static_cast<const QAccessibleAnnouncementEvent&>(*event);
            const bool polite = announcement.politeness() == QAccessible::AnnouncementPoliteness::Polite;
            heard_ << announcement.object()->objectName() + (polite ? ", polite: " : ", assertive: ") +
                          announcement.message();
        }
#endif
    }

    static inline QStringList heard_;
    std::unique_ptr<ReadForm> form_;
};

int main(int argc, char** argv) {
    return runVclTests<AccessibilityTest>(argc, argv);
}

#include "AccessibilityTest.moc"
