// The error box and the layout of its text.
#include "vcl/ErrorMessageBox.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <limits>

namespace vcl {

struct ErrorMessageText::Lines {
    int width = -1;
    QTextLayout layout;
    // From the top of the first line to the bottom of the last.
    qreal height = 0;
    // Of the widest line, without its trailing blanks.
    qreal widest = 0;
    // Whether a line ends elsewhere than at a line break of the text.
    bool wrapped = false;
};

namespace {

const QChar ellipsis(0x2026);
// The lines kept of the message's end where it is cut: its last words, which say what went wrong.
constexpr int endLines = 2;

// Lays the text out in lines of the width, at word boundaries and, where a word is wider, anywhere; each line on a
// whole pixel below the font's leading, as Qt's label places them. Stops after `lineLimit` lines; returns the line
// count.
int layOut(QTextLayout& layout, const QString& text, const QFont& font, int width, int lineLimit, qreal& height) {
    QString lines = text;
    lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(lines);
    layout.setFont(font);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const qreal leading = QFontMetricsF(font).leading();
    height = 0;
    int count = 0;
    layout.beginLayout();
    while (count < lineLimit) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.height();
        ++count;
    }
    layout.endLayout();
    return count;
}

// Whether the layout holds all of its text.
[[nodiscard]] bool holdsAll(const QTextLayout& layout) {
    const int count = layout.lineCount();
    if (count == 0) {
        return layout.text().isEmpty();
    }
    const QTextLine last = layout.lineAt(count - 1);
    return last.textStart() + last.textLength() >= layout.text().size();
}

}  // namespace

ErrorMessageText::ErrorMessageText(const QString& text, QWidget& parent) : QLabel(text, &parent), message_(text) {
    setObjectName(QStringLiteral("errorText"));
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

ErrorMessageText::~ErrorMessageText() = default;

void ErrorMessageText::setLimits(int wrapWidth, int maximumHeight) {
    wrapWidth_ = std::max(wrapWidth, 1);
    maximumHeight_ = std::max(maximumHeight, 1);
    lines_.reset();
    updateGeometry();
}

QString ErrorMessageText::shownText() const {
    QString shown = linesAt(contentsRect().width()).layout.text();
    shown.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return shown;
}

const ErrorMessageText::Lines& ErrorMessageText::linesAt(int width) const {
    if (width <= 0) {
        width = wrapWidth_;
    }
    if (lines_ && lines_->width == width) {
        return *lines_;
    }
    auto lines = std::make_unique<Lines>();
    lines->width = width;
    const QFontMetricsF metrics(font());
    const int lineLimit =
        std::max(1, static_cast<int>(maximumHeight_ / std::ceil(metrics.height() + metrics.leading())));
    // Every character is at least a pixel wide, so no more than this can fit: a longer message is cut without laying
    // the whole of it out (a bound of a megabyte would take seconds).
    const qsizetype fitting = static_cast<qsizetype>(lineLimit) * (width + 1);
    QTextLayout& layout = lines->layout;
    bool whole = message_.size() <= fitting;
    if (whole) {
        layOut(layout, message_, font(), width, lineLimit, lines->height);
        whole = holdsAll(layout);
    }
    if (!whole) {
        // The message's end, as it wraps on its own: its last lines.
        QTextLayout endLayout;
        qreal endHeight = 0;
        const QString end =
            message_.right(std::min(message_.size(), static_cast<qsizetype>(endLines + 1) * (width + 1)));
        const int endCount = layOut(endLayout, end, font(), width, std::numeric_limits<int>::max(), endHeight);
        const QString lastWords = end.mid(endLayout.lineAt(std::max(0, endCount - endLines)).textStart());
        // The message's start, as many of its lines as leave room for the ellipsis and the end.
        QTextLayout startLayout;
        qreal startHeight = 0;
        const QString start = message_.left(fitting);
        const int startCount = layOut(startLayout, start, font(), width, lineLimit, startHeight);
        for (int startLines = std::min(startCount, lineLimit - endLines); startLines >= 0; --startLines) {
            const qsizetype kept = startLines == 0 ? 0
                                                   : startLayout.lineAt(startLines - 1).textStart() +
                                                         startLayout.lineAt(startLines - 1).textLength();
            const QString shown = message_.left(kept) + ellipsis + lastWords;
            layOut(layout, shown, font(), width, lineLimit, lines->height);
            if (holdsAll(layout)) {
                break;
            }
        }
    }
    int breaks = 0;
    for (int index = 0; index < layout.lineCount(); ++index) {
        const QTextLine line = layout.lineAt(index);
        lines->widest = std::max(lines->widest, line.naturalTextWidth());
        const qsizetype next = line.textStart() + line.textLength();
        if (next < layout.text().size() && layout.text().at(next - 1) == QChar::LineSeparator) {
            ++breaks;
        }
    }
    lines->wrapped = layout.lineCount() > breaks + 1;
    lines_ = std::move(lines);
    return *lines_;
}

int ErrorMessageText::heightForWidth(int width) const {
    return static_cast<int>(std::ceil(linesAt(width).height));
}

QSize ErrorMessageText::minimumSizeHint() const {
    // A message that fits on one line of the wrap width keeps its own width; a longer one wraps at that width.
    const Lines& lines = linesAt(wrapWidth_);
    const int width = lines.wrapped ? wrapWidth_ : static_cast<int>(std::ceil(lines.widest));
    return {width, heightForWidth(width)};
}

QSize ErrorMessageText::sizeHint() const {
    return minimumSizeHint();
}

void ErrorMessageText::paintEvent(QPaintEvent* /*event*/) {
    const QRect area = contentsRect();
    const Lines& lines = linesAt(area.width());
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    // Where Qt's label puts its text: at the left, in the middle of its height.
    lines.layout.draw(&painter, QPointF(area.x(), area.y() + (area.height() - lines.height) / 2));
}

ErrorMessageBox::ErrorMessageBox(const QString& caption, const QString& text, QWidget* parent)
    : QMessageBox(QMessageBox::Critical, caption, QString(), QMessageBox::Ok, parent),
      text_(new ErrorMessageText(text, *this)) {
    setTextFormat(Qt::PlainText);
    // Qt's own label keeps the text for text() and the clipboard, hidden; ours takes its place.
    setText(text);
    auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (label != nullptr && grid != nullptr) {
        int row = 0;
        int column = 0;
        int rowSpan = 0;
        int columnSpan = 0;
        grid->getItemPosition(grid->indexOf(label), &row, &column, &rowSpan, &columnSpan);
        label->hide();
        grid->addWidget(text_, row, column, rowSpan, columnSpan);
    }
}

void ErrorMessageBox::showEvent(QShowEvent* event) {
    // Qt's limits for a message box: where its text would make it wider than half the screen (at most 500 pixels), the
    // text wraps at that width; and the box keeps within the screen, beneath a title bar.
    const QRect screenArea = screen()->availableGeometry();
    const QSize beside = layout()->totalMinimumSize() - text_->minimumSizeHint();
    const int titleBar = 2 * style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    text_->setLimits(std::min(screenArea.width() / 2, 500) - beside.width(),
                     screenArea.height() - beside.height() - titleBar);
    QMessageBox::showEvent(event);
}

}  // namespace vcl
