// The application object over QApplication.
#include "vcl/TApplication.h"

#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QMessageBox>
#include <csignal>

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
    // A reader that goes away makes a write fail with EPIPE, reported as a write error, instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);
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
    // what() ends at the first NUL, and a name that the user typed may hold one.
    const auto* ours = dynamic_cast<const rtl::Exception*>(&error);
    errorBox_(title_, rtl::displayMessage(ours != nullptr ? ours->message() : std::string(error.what())));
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
    } catch (...) {
        // Thrown by code that is not ours; Qt must not see it either.
        errorBox_(title_, rtl::displayMessage(rtl::unknownExceptionMessage));
    }
}

}  // namespace vcl
