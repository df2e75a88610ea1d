// The application object over QApplication.
#include "vcl/TApplication.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QImage>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmap>
#include <QScreen>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "rtl/Exception.h"
#include "rtl/NumberFormat.h"
#include "vcl/Accessible.h"
#include "vcl/ClassicStyle.h"
#include "vcl/ErrorMessageBox.h"
#include "vcl/LocaleWatcher.h"
#include "vcl/PlatformChoice.h"

namespace vcl {

TApplication* Application = nullptr;

namespace {

// Wine's faces (Debian's fonts-wine), which fontconfig does not list, so the program loads them itself. The bitmap
// "MS Sans Serif" has the layout's 13 px high strike at 11 px, with Cyrillic, and the layout's text widths; Tahoma is
// the scalable face that took its place in dialogs.
constexpr const char* bitmapWindowFontFile = "/usr/share/wine/fonts/ms_sans_serif.ttf";
constexpr const char* scalableWindowFontFile = "/usr/share/wine/fonts/tahoma.ttf";

void readDecimalSeparator() {
    rtl::setDecimalSeparator(QLocale::system().decimalPoint().toStdString());
}

// The classic style and colours, and the system font of the layout's platform for every text, the message box's and
// the tooltips' among them.
void useClassicLook() {
    auto* style = new ClassicStyle;  // QApplication takes it
    QApplication::setStyle(style);
    QApplication::setPalette(style->standardPalette());
    // The bitmap strikes are for one device pixel per pixel: a scaled display would draw them small and letter-spaced,
    // so there the scalable face answers to the layout's name.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr || screen->devicePixelRatio() == 1.0) {
        QFontDatabase::addApplicationFont(QString::fromLatin1(bitmapWindowFontFile));
    } else {
        QFontDatabase::addApplicationFont(QString::fromLatin1(scalableWindowFontFile));
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Tahoma"));
    }
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    QApplication::setFont(font);
}

}  // namespace

TApplication::TApplication() {
    Application = this;
}

TApplication::~TApplication() {
    for (OwnedForm& owned : forms_) {
        owned.release();
    }
    // Qt 6.4's Wayland platform can hang for good as it shuts its connection down: its event thread waits for a read
    // that never comes, and the process outlives its closed window. The program ends here anyway, and the system
    // closes the connection, so Qt's application object is left to the end of the process on Wayland.
    if (qtApplication_ && QGuiApplication::platformName().startsWith(QStringLiteral("wayland"))) {
        static_cast<void>(qtApplication_.release());
    }
    Application = nullptr;
}

void TApplication::Initialize() {
    // A reader that goes away makes a write fail with EPIPE, reported as a write error, instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    const SessionEnvironment session = currentSessionEnvironment();
    // Qt's own words for this are six lines about plug-ins, and an abort.
    if (const std::optional<std::string> problem = missingDisplay(session)) {
        std::fprintf(stderr, "%s: %s\n", arguments_.front().c_str(), problem->c_str());
        std::exit(EXIT_FAILURE);
    }
    if (const std::optional<std::string> platform = chosenPlatform(session)) {
        // As a command line option rather than the environment, which the program leaves as it found it.
        arguments_.insert(arguments_.end(), {"-platform", *platform});
    }
    for (std::string& argument : arguments_) {
        argv_.push_back(argument.data());
    }
    argc_ = static_cast<int>(argv_.size());
    argv_.push_back(nullptr);
    // The program's look is its own in every session: no desktop theme's fonts, colours, icons or button texts
    // (GNOME's gives the message box GTK's icon and "_OK").
    QGuiApplication::setDesktopSettingsAware(false);
    qtApplication_ = std::make_unique<QApplication>(argc_, argv_.data());
    // The loop ends when the main form closes, not when the last window does.
    QApplication::setQuitOnLastWindowClosed(false);
    installAccessibleInterfaces();
    useClassicLook();
    // Qt's own texts, an edit field's menu among them, in the user's language (Debian's qt6-translations-l10n).
    translator_ = std::make_unique<QTranslator>();
    if (translator_->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator_.get());
    }
    readDecimalSeparator();
    localeWatcher_ = std::make_unique<LocaleWatcher>(&readDecimalSeparator);
    qtApplication_->installEventFilter(localeWatcher_.get());
}

void TApplication::SetTitle(std::string title) {
    title_ = std::move(title);
    // The class part of WM_CLASS on X11. Qt appends the display name to every caption, the application name to none.
    QCoreApplication::setApplicationName(QString::fromStdString(title_));
    labelMainForm();
}

void TApplication::labelMainForm() const {
    // The title labels the application where the desktop takes a label from its window: its task bar entry.
    if (TForm* mainForm = MainForm()) {
        mainForm->widget().setWindowIconText(QString::fromStdString(title_));
    }
}

void TApplication::SetIcon(std::span<const IconPicture> pictures) {
    QIcon icon;
    for (const IconPicture& picture : pictures) {
        // The pixels stay where they are; the pixmap takes its own copy.
        const QImage image(reinterpret_cast<const uchar*>(picture.argb), picture.size, picture.size,
                           QImage::Format_ARGB32);
        icon.addPixmap(QPixmap::fromImage(image));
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
    labelMainForm();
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
    // A child of the main form, so that compositors which place a window's children put the box over it.
    const TForm* mainForm = Application != nullptr ? Application->MainForm() : nullptr;
    QWidget* parent =
        mainForm != nullptr && mainForm->widget().isVisible() ? &mainForm->widget() : QApplication::activeWindow();
    ErrorMessageBox box(QString::fromStdString(caption), QString::fromStdString(text), parent);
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
