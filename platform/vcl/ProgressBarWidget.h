// The Qt widget of a progress bar: segmented chunks, no text, repainted at most once per display frame; screen readers
// hear each new position.
#pragma once

#include <QElapsedTimer>
#include <QWidget>

namespace vcl {

class ProgressBarWidget final : public QWidget {
public:
    explicit ProgressBarWidget(QWidget& parent);

    [[nodiscard]] int minimum() const noexcept { return minimum_; }
    [[nodiscard]] int maximum() const noexcept { return maximum_; }
    [[nodiscard]] int position() const noexcept { return position_; }
    void setRange(int minimum, int maximum);
    void setPosition(int position);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintPosition();

    QElapsedTimer sincePaint_;
    // One scheduled update is enough however often the position moves before the loop paints it.
    bool updatePending_ = false;
    int minimum_ = 0;
    int maximum_ = 100;
    int position_ = 0;
};

}  // namespace vcl
