// The Qt widget of an image control: paints the picture unscaled and reports mouse presses on it, by the picture pixel
// under the pointer.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

#include "vcl/Events.h"

namespace vcl {

class TPicture;

class ImageWidget final : public QWidget {
public:
    using MouseDown = std::function<void(TMouseButton button, TShiftState shift, int x, int y)>;

    explicit ImageWidget(QWidget& parent);

    void setPicture(const TPicture& picture) noexcept { picture_ = &picture; }
    // Makes the screen image of a picture of that size now, rather than at its first paint.
    void prepareScreenImage(int width, int height);
    // Runs once the widget's first paint has reached the screen, when the loop next has time.
    void setFirstShown(std::function<void()> firstShown);
    void setMouseDown(MouseDown mouseDown);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Qt delivers the second press of a double click only as this event.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Watches the form for presses that belong to the picture.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Reports a press at a position in this widget; false when it falls beside the picture.
    bool pressAt(const QMouseEvent& event, QPointF position, bool doubleClick);

    const TPicture* picture_ = nullptr;
    // The picture in the screen's pixel format, refilled at each paint.
    QImage shown_;
    MouseDown mouseDown_;
    std::function<void()> firstShown_;
};

}  // namespace vcl
