// The Qt widget of a progress bar: segmented chunks, no text, repainted at most once per display frame.
#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <memory>

class QStyle;

namespace vcl {

class ProgressBarWidget final : public QWidget {
public:
    explicit ProgressBarWidget(QWidget& parent);
    ~ProgressBarWidget() override;

    [[nodiscard]] int position() const noexcept { return position_; }
    void setRange(int minimum, int maximum);
    void setPosition(int position);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintPosition();

    // The Windows style draws the bar in chunks; the application's own style may draw it smooth.
    std::unique_ptr<QStyle> chunkStyle_;
    QElapsedTimer sincePaint_;
    // One scheduled update is enough however often the position moves before the loop paints it.
    bool updatePending_ = false;
    int minimum_ = 0;
    int maximum_ = 100;
    int position_ = 0;
};

}  // namespace vcl
