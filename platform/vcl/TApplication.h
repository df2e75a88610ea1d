// The application object: start-up, title, forms, the message loop and the error box.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vcl/TForm.h"

class QApplication;
class QTranslator;

namespace vcl {

class LocaleWatcher;

// One picture of an icon: square, its rows top to bottom as 0xAARRGGBB, not premultiplied.
struct IconPicture {
    int size = 0;
    const std::uint32_t* argb = nullptr;
};

class TApplication {
public:
    // Shows an error: the caption and the message as it is to appear, both UTF-8.
    using ErrorBox = std::function<void(const std::string& caption, const std::string& text)>;

    // Makes this the object that `Application` refers to.
    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Starts Qt on the platform the session offers, reads the user's decimal separator and keeps it up to date. Where
    // the session has no display, says so in one line on standard error and ends the process with status 1.
    void Initialize();
    void SetTitle(std::string title);
    // The icon of every window, one picture per size.
    void SetIcon(std::span<const IconPicture> pictures);
    // The name of the desktop entry, without ".desktop", that the windows belong to.
    void SetDesktopFileName(const std::string& name);

    // Creates a form of that class and stores it in `reference`; the first form is the main form.
    template <class Form>
    void CreateForm(Form*& reference) {
        auto form = std::make_unique<Form>();
        reference = form.get();
        adoptForm(std::move(form), [&reference] { reference = nullptr; });
    }
    [[nodiscard]] TForm* MainForm() const noexcept;

    // Shows the main form and processes messages until it closes.
    void Run();
    void Terminate();

    // The error box: the message with a full stop where it needs one, captioned with the title.
    void ShowException(const std::exception& error);
    void setErrorBox(ErrorBox box);
    // The real box: modal, stop icon, one OK button; a child of the main form while that is shown.
    static void messageBox(const std::string& caption, const std::string& text);

    // Runs a handler for a Qt signal or event: the one place where exceptions stop and reach the error box.
    void dispatch(const std::function<void()>& handler) noexcept;

private:
    struct OwnedForm {
        std::unique_ptr<TForm> form;
        std::function<void()> release;
    };

    void adoptForm(std::unique_ptr<TForm> form, std::function<void()> release);
    void labelMainForm() const;

    // Qt keeps argc and argv for the application's lifetime. The program takes no command line: these are the
    // program's name and the platform chosen for the session.
    std::vector<std::string> arguments_ = {"mandelbrot"};
    std::vector<char*> argv_;
    int argc_ = 0;
    std::unique_ptr<QApplication> qtApplication_;
    std::unique_ptr<QTranslator> translator_;
    std::unique_ptr<LocaleWatcher> localeWatcher_;
    std::string title_;
    ErrorBox errorBox_ = &TApplication::messageBox;
    // After Qt's application, so the forms are destroyed first.
    std::vector<OwnedForm> forms_;
};

// The one application object, while it exists.
extern TApplication* Application;

}  // namespace vcl
