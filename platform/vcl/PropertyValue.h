// One property of the layout as a control reads it: typed access, and errors that name the line.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "vcl/Events.h"
#include "vcl/LayoutObject.h"

namespace vcl {

class PublishedTable;
class TControl;

class PropertyValue {
public:
    PropertyValue(const LayoutProperty& property, const std::string& source, PublishedTable& published);

    [[nodiscard]] const std::string& name() const noexcept { return property_.name; }
    [[nodiscard]] int integer() const;
    [[nodiscard]] const std::string& string() const;
    [[nodiscard]] const std::string& identifier() const;
    [[nodiscard]] bool boolean() const;
    [[nodiscard]] const std::vector<std::string>& set() const;
    // The form's handler that the value names.
    [[nodiscard]] TNotifyEvent notifyEvent() const;
    [[nodiscard]] TMouseEvent mouseEvent() const;
    // Hands the control that the value names to `use` once the whole layout is built.
    void control(std::function<void(TControl& control)> use) const;

    [[noreturn]] void fail(const std::string& text) const;
    [[noreturn]] void failValue() const;

private:
    template <class Handler>
    [[nodiscard]] Handler handler(const Handler* found) const;

    const LayoutProperty& property_;
    const std::string& source_;
    PublishedTable& published_;
};

}  // namespace vcl
