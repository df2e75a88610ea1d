// The error box: Qt's message box with the stop icon and one OK button, whose text wraps at word boundaries and, where
// a word is wider than the box (a long file name, a bound of many digits), anywhere in it; a text too long for the
// screen shows its start and its end with an ellipsis between them.
#pragma once

#include <QLabel>
#include <QMessageBox>
#include <QTextLayout>
#include <memory>

namespace vcl {

// The text of the box as it is shown. Its text() is the whole message, for the screen reader; what it paints is laid
// out here, since Qt's label wraps at word boundaries alone and lays out the whole of a text however long.
class ErrorMessageText final : public QLabel {
public:
    ErrorMessageText(const QString& text, QWidget& parent);
    ErrorMessageText(const ErrorMessageText&) = delete;
    ErrorMessageText& operator=(const ErrorMessageText&) = delete;
    ~ErrorMessageText() override;

    // The width at which the text wraps, and the height beyond which it is cut in the middle.
    void setLimits(int wrapWidth, int maximumHeight);
    // What is shown: the message, or its start, an ellipsis and its end.
    [[nodiscard]] QString shownText() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Lines;

    // The text laid out at this width, kept until another width is asked for.
    [[nodiscard]] const Lines& linesAt(int width) const;

    QString message_;
    int wrapWidth_ = 400;
    int maximumHeight_ = 400;
    mutable std::unique_ptr<Lines> lines_;
};

class ErrorMessageBox final : public QMessageBox {
public:
    ErrorMessageBox(const QString& caption, const QString& text, QWidget* parent);

    [[nodiscard]] const ErrorMessageText& shownText() const noexcept { return *text_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    ErrorMessageText* text_;
};

}  // namespace vcl
