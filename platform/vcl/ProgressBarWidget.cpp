// Painting of the progress bar, throttled during long actions.
#include "vcl/ProgressBarWidget.h"

#include <QAccessible>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <algorithm>

namespace vcl {
namespace {

// One display frame: a repaint more often than this shows nothing new to the eye.
constexpr qint64 frameMilliseconds = 16;

}  // namespace

ProgressBarWidget::ProgressBarWidget(QWidget& parent) : QWidget(&parent) {
    setFocusPolicy(Qt::NoFocus);
}

void ProgressBarWidget::setRange(int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = std::max(minimum, maximum);
    position_ = std::clamp(position_, minimum_, maximum_);
    update();
}

void ProgressBarWidget::setPosition(int position) {
    position = std::clamp(position, minimum_, maximum_);
    if (position == position_) {
        return;
    }
    position_ = position;
    // Sent at once, not through the loop that an action holds: the accessibility bridge writes to the bus from a
    // thread of its own.
    QAccessibleValueChangeEvent changed(this, position_);
    QAccessible::updateAccessibility(&changed);
    paintPosition();
}

void ProgressBarWidget::paintPosition() {
    // An action holds the loop while it moves the bar: paint now at most once a frame, and leave
    // the rest to a scheduled update, which the loop paints with the final position.
    if (!sincePaint_.isValid() || sincePaint_.elapsed() >= frameMilliseconds) {
        repaint();
    } else if (!updatePending_) {
        updatePending_ = true;
        update();
    }
}

void ProgressBarWidget::paintEvent(QPaintEvent* /*event*/) {
    // Every paint counts as the frame, whether the loop or an action asked for it.
    sincePaint_.start();
    updatePending_ = false;
    QStyleOptionProgressBar option;
    option.initFrom(this);
    option.state |= QStyle::State_Horizontal;
    option.minimum = minimum_;
    option.maximum = maximum_;
    option.progress = position_;
    option.textVisible = false;
    QPainter painter(this);
    QStyle& style = *QWidget::style();
    style.drawControl(QStyle::CE_ProgressBarGroove, &option, &painter, this);

    // Qt's styles fill the bar smoothly; the chunks are laid out here and drawn by the style.
    const QRect contents = style.subElementRect(QStyle::SE_ProgressBarContents, &option, this);
    const int range = maximum_ - minimum_;
    if (range <= 0 || contents.isEmpty()) {
        return;
    }
    const int filled = static_cast<int>(static_cast<qint64>(contents.width()) * (position_ - minimum_) / range);
    const int chunkWidth = std::max(1, style.pixelMetric(QStyle::PM_ProgressBarChunkWidth, &option, this));
    painter.setClipRect(contents);
    QStyleOptionProgressBar chunk = option;
    for (int x = 0; x < filled; x += chunkWidth) {
        chunk.rect = QRect(contents.x() + x, contents.y(), chunkWidth, contents.height());
        style.drawPrimitive(QStyle::PE_IndicatorProgressChunk, &chunk, &painter, this);
    }
}

}  // namespace vcl
