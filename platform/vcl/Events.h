// The event types of the toolkit: mouse buttons, shift states and the handler signatures.
#pragma once

#include <functional>

namespace vcl {

class TObject;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

enum TShiftFlag { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };

// The keys and buttons held during a mouse event; ssDouble marks the second press of a double click.
class TShiftState {
public:
    TShiftState& operator<<(TShiftFlag flag) noexcept {
        bits_ |= bit(flag);
        return *this;
    }
    [[nodiscard]] bool Contains(TShiftFlag flag) const noexcept { return (bits_ & bit(flag)) != 0; }

private:
    [[nodiscard]] static constexpr unsigned bit(TShiftFlag flag) noexcept { return 1U << static_cast<unsigned>(flag); }

    unsigned bits_ = 0;
};

// Handlers as the layout binds them: a form's method closed over the form.
using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;

}  // namespace vcl
