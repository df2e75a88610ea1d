// Tests of what every form gets from the toolkit's classic look: labels sized to their texts, the message box and the
// tooltips in the window's font with plain buttons, and Qt's own texts in the user's language.
#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <map>

#include "TestForm.h"
#include "VclTestMain.h"
#include "vcl/Published.h"
#include "vcl/TButton.h"
#include "vcl/TEdit.h"
#include "vcl/TForm.h"
#include "vcl/TLabel.h"

namespace {

// Two labels whose layout sizes are not those of their texts, the second with its size after its caption.
class LabelForm final : public vcl::TForm {
public:
    LabelForm() {
        vcl::Published<LabelForm> published(*this, "TLabelForm");
        published.field("Label1", &LabelForm::Label1).field("Label2", &LabelForm::Label2);
        LoadLayout(
            "object LabelForm1: TLabelForm\n"
            "  ClientWidth = 200\n"
            "  ClientHeight = 100\n"
            "  Font.Height = -11\n"
            "  Font.Name = 'MS Sans Serif'\n"
            "  object Label1: TLabel\n"
            "    Left = 10\n"
            "    Top = 10\n"
            "    Width = 5\n"
            "    Height = 40\n"
            "    Caption = 'P min'\n"
            "  end\n"
            "  object Label2: TLabel\n"
            "    Left = 10\n"
            "    Top = 50\n"
            "    Caption = 'Q max'\n"
            "    Width = 100\n"
            "    Height = 2\n"
            "  end\n"
            "end\n",
            "Labels.layout", published);
    }

    vcl::TLabel* Label1 = nullptr;
    vcl::TLabel* Label2 = nullptr;
};

// The texts of a menu's actions, without their shortcuts.
[[nodiscard]] QStringList actionTexts(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions()) {
        if (!action->isSeparator()) {
            texts << action->text().section('\t', 0, 0);
        }
    }
    return texts;
}

// The first visible top-level widget of class `Widget` (and of Qt's class `className`), once it appears; null when none
// has within five seconds.
template <class Widget>
[[nodiscard]] Widget* waitForTopLevel(const char* className = nullptr) {
    Widget* found = nullptr;
    const bool appeared = QTest::qWaitFor(
        [&found, className] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* typed = qobject_cast<Widget*>(widget);
                if (typed != nullptr && widget->isVisible() && (className == nullptr || widget->inherits(className))) {
                    found = typed;
                    return true;
                }
            }
            return false;
        },
        5000);
    return appeared ? found : nullptr;
}

}  // namespace

class ClassicLookTest : public QObject {
    Q_OBJECT

private slots:
    void labelsTakeTheSizeOfTheirTexts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        // "P min" and "Q max" in the window's font, as the main window's layout gives them.
        QTest::newRow("size before the caption") << "Label1" << QSize(26, 13);
        QTest::newRow("size after the caption") << "Label2" << QSize(30, 13);
    }

    void labelsTakeTheSizeOfTheirTexts() {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        LabelForm form;
        auto* label = qobject_cast<QLabel*>(&form.FindComponent(name.toStdString())->widget());
        QVERIFY(label != nullptr);
        QCOMPARE(label->size(), size);

        // A larger font makes a larger label.
        QFont larger(QStringLiteral("DejaVu Sans"));
        larger.setPixelSize(16);
        form.widget().setFont(larger);
        const QFontMetrics metrics(label->font());
        QVERIFY(metrics.height() > 13);
        QCOMPARE(label->size(), QSize(metrics.horizontalAdvance(label->text()), metrics.height()));
    }

    void theMessageBoxSpeaksInTheWindowFontWithAPlainButton() {
        QString family;
        int height = 0;
        bool iconOnButton = true;
        QString buttonText;
        QColor face;
        QTimer::singleShot(0, this, [&] {
            auto* box = waitForTopLevel<QMessageBox>();
            if (box == nullptr) {
                return;
            }
            const auto* label = box->findChild<QLabel*>("qt_msgbox_label");
            if (label != nullptr) {
                family = QFontInfo(label->font()).family();
                height = QFontMetrics(label->font()).height();
            }
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            iconOnButton = ok == nullptr || !ok->icon().isNull();
            buttonText = ok != nullptr ? ok->text() : QString();
            face = box->palette().color(QPalette::Window);
            box->done(QMessageBox::Ok);
        });
        vcl::TApplication::messageBox("Зельдавин", "'abc' is not a valid floating point value.");
        QCOMPARE(family, QString("MS Sans Serif"));
        QCOMPARE(height, 13);
        QVERIFY(!iconOnButton);
        QCOMPARE(buttonText, QString("OK"));
        QCOMPARE(face, QColor(192, 192, 192));
    }

    void aTooltipSpeaksInTheWindowFont() {
        TestForm form;
        form.Show();
        QVERIFY(QTest::qWaitForWindowActive(&form.widget()));
        QWidget& button = form.Button1->widget();
        // The mouse comes to rest on the button.
        QTest::mouseMove(form.widget().windowHandle(), button.geometry().center() - QPoint(5, 0));
        QTest::mouseMove(form.widget().windowHandle(), button.geometry().center());
        auto* tip = waitForTopLevel<QLabel>("QTipLabel");
        QVERIFY(tip != nullptr);
        QCOMPARE(tip->text(), QString("shown"));
        QCOMPARE(QFontInfo(tip->font()).family(), QString("MS Sans Serif"));
        QCOMPARE(QFontMetrics(tip->font()).height(), 13);
        QCOMPARE(tip->palette().color(QPalette::ToolTipBase), QColor(255, 255, 225));
        QToolTip::hideText();
    }

    void anEditMenuInTheUsersLanguage() {
        // Qt's texts of Debian's qt6-translations-l10n, by the language the test runs under.
        const std::map<QString, QStringList> menus = {
            {"C", {"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"}},
            {"ru_RU",
             {"&Отменить действие", "&Повторить действие", "&Вырезать", "&Копировать", "В&ставить", "Удалить",
              "Выделить всё"}},
            {"de_DE",
             {"&Rückgängig", "Wieder&herstellen", "&Ausschneiden", "&Kopieren", "Einf&ügen", "Löschen",
              "Alles auswählen"}}};
        const auto expected = menus.find(QLocale::system().name());
        QVERIFY2(expected != menus.end(), qPrintable("no menu texts for " + QLocale::system().name()));
        TestForm form;
        form.Show();
        QVERIFY(QTest::qWaitForWindowActive(&form.widget()));
        QWidget& field = form.Edit1->widget();
        // A right click, as the window system reports it to the field.
        QStringList shown;
        QTimer::singleShot(0, this, [&shown] {
            auto* menu = waitForTopLevel<QMenu>();
            if (menu != nullptr) {
                shown = actionTexts(*menu);
                menu->close();
            }
        });
        QTest::mouseClick(form.widget().windowHandle(), Qt::RightButton, {}, field.geometry().center());
        QVERIFY(QTest::qWaitFor([&shown] { return !shown.isEmpty(); }));
        QCOMPARE(shown, expected->second);
    }

    void theTitleNamesTheApplicationAndLabelsItsMainForm() {
        // Forms made by the application live as long as it does.
        static TestForm* mainForm = nullptr;
        static TestForm* secondForm = nullptr;
        QCOMPARE(QCoreApplication::applicationName(), QString("Зельдавин"));
        vcl::Application->CreateForm(mainForm);
        vcl::Application->CreateForm(secondForm);
        QCOMPARE(vcl::Application->MainForm(), mainForm);
        QCOMPARE(mainForm->widget().windowIconText(), QString("Зельдавин"));
        QCOMPARE(secondForm->widget().windowIconText(), QString());
        // The caption stays the layout's: Qt appends nothing to it.
        QCOMPARE(mainForm->widget().windowTitle(), QString("Test form"));
        mainForm->Show();
        QVERIFY(QTest::qWaitForWindowExposed(&mainForm->widget()));
        QCOMPARE(mainForm->widget().windowHandle()->title(), QString("Test form"));

        vcl::Application->SetTitle("Другое имя");
        QCOMPARE(QCoreApplication::applicationName(), QString("Другое имя"));
        QCOMPARE(mainForm->widget().windowIconText(), QString("Другое имя"));
        vcl::Application->SetTitle("Зельдавин");
        mainForm->widget().hide();
    }
};

int main(int argc, char** argv) {
    return runVclTests<ClassicLookTest>(argc, argv);
}

#include "ClassicLookTest.moc"
