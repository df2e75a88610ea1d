// What a form publishes to its layout: its class name, its control fields and its handlers, by name, and the
// references between its controls.
#pragma once

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "vcl/Events.h"

namespace vcl {

class TControl;

class PublishedTable {
public:
    enum class Binding { bound, unknownName, wrongClass };
    // Receives the control bound to a field, or nullptr when no field of the name was bound.
    using ControlReference = std::function<void(TControl* control)>;

    explicit PublishedTable(std::string className);

    [[nodiscard]] const std::string& className() const noexcept { return className_; }

    // Stores the control in the field of that name when the field's class fits.
    [[nodiscard]] Binding bindField(const std::string& name, TControl& control);
    // The handler of that name and kind, marked as used; nullptr when there is none.
    [[nodiscard]] const TNotifyEvent* notifyEvent(const std::string& name);
    [[nodiscard]] const TMouseEvent* mouseEvent(const std::string& name);
    [[nodiscard]] bool publishes(const std::string& name) const;
    // Published names that the layout never bound, in the order of publication.
    [[nodiscard]] std::vector<std::string> unusedNames() const;
    // A reference to the control of a field, resolved once every control is bound, since a property may name a
    // control that the layout creates later.
    void refer(std::string name, ControlReference resolve);
    void resolveReferences();

protected:
    using FieldBinder = std::function<bool(TControl&)>;

    void addField(std::string name, FieldBinder bind);
    void addHandler(std::string name, TNotifyEvent handler);
    void addHandler(std::string name, TMouseEvent handler);

private:
    struct Entry {
        std::string name;
        std::variant<FieldBinder, TNotifyEvent, TMouseEvent> target;
        bool used = false;
        TControl* control = nullptr;
    };

    struct Reference {
        std::string name;
        ControlReference resolve;
    };

    [[nodiscard]] Entry* find(const std::string& name);

    template <class Target>
    [[nodiscard]] Target* use(const std::string& name);

    std::string className_;
    std::vector<Entry> entries_;
    std::vector<Reference> references_;
};

}  // namespace vcl
