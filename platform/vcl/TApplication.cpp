// The application object over QApplication.
#include "vcl/TApplication.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QIcon>
#include <QLocale>
#include <QMessageBox>

#include "rtl/Exception.h"
#include "rtl/NumberFormat.h"
#include "vcl/LocaleWatcher.h"

namespace vcl {

TApplication* Application = nullptr;

namespace {

void readDecimalSeparator() {
    rtl::setDecimalSeparator(QLocale::system().decimalPoint().toStdString());
}

}  // namespace

TApplication::TApplication() {
    Application = this;
}

TApplication::~TApplication() {
    for (OwnedForm& owned : forms_) {
        owned.release();
    }
    Application = nullptr;
}

void TApplication::Initialize() {
    qtApplication_ = std::make_unique<QApplication>(argc_, argv_.data());
    // The loop ends when the main form closes, not when the last window does.
    QApplication::setQuitOnLastWindowClosed(false);
    // Liberation Sans Narrow (fonts-liberation) has Cyrillic and fits "P min" in 26 px at 11 px; Liberation Sans and
    // DejaVu Sans do not.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans Narrow"));
    readDecimalSeparator();
    localeWatcher_ = std::make_unique<LocaleWatcher>(&readDecimalSeparator);
    qtApplication_->installEventFilter(localeWatcher_.get());
}

void TApplication::SetTitle(std::string title) {
    // Only ours: Qt's display name would be appended to every window caption.
    title_ = std::move(title);
    QCoreApplication::setApplicationName(QString::fromStdString(title_));
}

void TApplication::SetIcon(const std::string& folder) {
    const QDir pictures(QString::fromStdString(folder));
    QIcon icon;
    for (const QString& name : pictures.entryList(QDir::Files)) {
        icon.addFile(pictures.filePath(name));
    }
    QApplication::setWindowIcon(icon);
}

void TApplication::SetDesktopFileName(const std::string& name) {
    QGuiApplication::setDesktopFileName(QString::fromStdString(name));
}

TForm* TApplication::MainForm() const noexcept {
    return forms_.empty() ? nullptr : forms_.front().form.get();
}

void TApplication::adoptForm(std::unique_ptr<TForm> form, std::function<void()> release) {
    forms_.push_back({std::move(form), std::move(release)});
}

void TApplication::Run() {
    TForm* mainForm = MainForm();
    if (mainForm == nullptr) {
        return;
    }
    mainForm->Show();
    QApplication::exec();
}

void TApplication::Terminate() {
    QCoreApplication::quit();
}

void TApplication::ShowException(const std::exception& error) {
    errorBox_(title_, rtl::displayMessage(error.what()));
}

void TApplication::setErrorBox(ErrorBox box) {
    errorBox_ = std::move(box);
}

void TApplication::messageBox(const std::string& caption, const std::string& text) {
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void TApplication::dispatch(const std::function<void()>& handler) noexcept {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowException(error);
    }
}

}  // namespace vcl
