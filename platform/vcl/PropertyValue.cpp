// Typed reading of a layout property; every mismatch is an error at the property's line.
#include "vcl/PropertyValue.h"

#include <limits>
#include <utility>

#include "vcl/ELayoutError.h"
#include "vcl/PublishedTable.h"

namespace vcl {

PropertyValue::PropertyValue(const LayoutProperty& property, const std::string& source, PublishedTable& published)
    : property_(property), source_(source), published_(published) {}

void PropertyValue::fail(const std::string& text) const {
    throw ELayoutError(source_, property_.line, text);
}

void PropertyValue::failValue() const {
    fail("Unsupported value of " + name());
}

int PropertyValue::integer() const {
    const auto* value = std::get_if<std::int64_t>(&property_.value);
    if (value == nullptr) {
        fail(name() + " needs a number");
    }
    if (*value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
        fail("The value of " + name() + " is out of range");
    }
    return static_cast<int>(*value);
}

const std::string& PropertyValue::string() const {
    const auto* value = std::get_if<std::string>(&property_.value);
    if (value == nullptr) {
        fail(name() + " needs a text in quotes");
    }
    return *value;
}

const std::string& PropertyValue::identifier() const {
    const auto* value = std::get_if<LayoutIdentifier>(&property_.value);
    if (value == nullptr) {
        fail(name() + " needs a name");
    }
    return value->name;
}

bool PropertyValue::boolean() const {
    const auto* value = std::get_if<LayoutIdentifier>(&property_.value);
    if (value == nullptr || (value->name != "True" && value->name != "False")) {
        fail(name() + " needs True or False");
    }
    return value->name == "True";
}

const std::vector<std::string>& PropertyValue::set() const {
    const auto* value = std::get_if<LayoutSet>(&property_.value);
    if (value == nullptr) {
        fail(name() + " needs a set in brackets");
    }
    return value->items;
}

template <class Handler>
Handler PropertyValue::handler(const Handler* found) const {
    if (found != nullptr) {
        return *found;
    }
    const std::string& handlerName = identifier();
    if (published_.publishes(handlerName)) {
        fail(handlerName + " does not fit the event " + name());
    }
    fail("The form publishes no handler " + handlerName);
}

TNotifyEvent PropertyValue::notifyEvent() const {
    return handler(published_.notifyEvent(identifier()));
}

TMouseEvent PropertyValue::mouseEvent() const {
    return handler(published_.mouseEvent(identifier()));
}

void PropertyValue::control(std::function<void(TControl& control)> use) const {
    published_.refer(identifier(), [value = *this, use = std::move(use)](TControl* control) {
        if (control == nullptr) {
            value.fail("The form publishes no control " + value.identifier());
        }
        use(*control);
    });
}

}  // namespace vcl
