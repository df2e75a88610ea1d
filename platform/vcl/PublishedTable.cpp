// The form's table of published names, consulted by the layout builder.
#include "vcl/PublishedTable.h"

#include <algorithm>
#include <utility>

namespace vcl {

PublishedTable::PublishedTable(std::string className) : className_(std::move(className)) {}

PublishedTable::Entry* PublishedTable::find(const std::string& name) {
    const auto found =
        std::find_if(entries_.begin(), entries_.end(), [&name](const Entry& entry) { return entry.name == name; });
    return found == entries_.end() ? nullptr : &*found;
}

template <class Target>
Target* PublishedTable::use(const std::string& name) {
    Entry* entry = find(name);
    if (entry == nullptr) {
        return nullptr;
    }
    Target* target = std::get_if<Target>(&entry->target);
    if (target != nullptr) {
        entry->used = true;
    }
    return target;
}

PublishedTable::Binding PublishedTable::bindField(const std::string& name, TControl& control) {
    Entry* entry = find(name);
    if (entry == nullptr || !std::holds_alternative<FieldBinder>(entry->target)) {
        return Binding::unknownName;
    }
    if (!std::get<FieldBinder>(entry->target)(control)) {
        return Binding::wrongClass;
    }
    entry->used = true;
    entry->control = &control;
    return Binding::bound;
}

const TNotifyEvent* PublishedTable::notifyEvent(const std::string& name) {
    return use<TNotifyEvent>(name);
}

const TMouseEvent* PublishedTable::mouseEvent(const std::string& name) {
    return use<TMouseEvent>(name);
}

bool PublishedTable::publishes(const std::string& name) const {
    return std::any_of(entries_.begin(), entries_.end(), [&name](const Entry& entry) { return entry.name == name; });
}

std::vector<std::string> PublishedTable::unusedNames() const {
    std::vector<std::string> names;
    for (const Entry& entry : entries_) {
        if (!entry.used) {
            names.push_back(entry.name);
        }
    }
    return names;
}

void PublishedTable::refer(std::string name, ControlReference resolve) {
    references_.push_back({std::move(name), std::move(resolve)});
}

void PublishedTable::resolveReferences() {
    for (const Reference& reference : references_) {
        const Entry* entry = find(reference.name);
        reference.resolve(entry == nullptr ? nullptr : entry->control);
    }
    references_.clear();
}

void PublishedTable::addField(std::string name, FieldBinder bind) {
    entries_.push_back({std::move(name), std::move(bind)});
}

void PublishedTable::addHandler(std::string name, TNotifyEvent handler) {
    entries_.push_back({std::move(name), std::move(handler)});
}

void PublishedTable::addHandler(std::string name, TMouseEvent handler) {
    entries_.push_back({std::move(name), std::move(handler)});
}

}  // namespace vcl
