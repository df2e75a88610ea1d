// The layout description as a tree: objects with their class, properties and children.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace vcl {

// A bare name as a value: an enumeration constant, True or False, a handler.
struct LayoutIdentifier {
    std::string name;
    bool operator==(const LayoutIdentifier&) const = default;
};

// A set of names in brackets, such as a font style.
struct LayoutSet {
    std::vector<std::string> items;
    bool operator==(const LayoutSet&) const = default;
};

// An integer, a quoted text, a name or a set.
using LayoutValue = std::variant<std::int64_t, std::string, LayoutIdentifier, LayoutSet>;

struct LayoutProperty {
    std::string name;  // dotted for nested properties: "Font.Name"
    LayoutValue value;
    int line = 0;
};

struct LayoutObject {
    std::string name;
    std::string className;
    int line = 0;
    std::vector<LayoutProperty> properties;
    std::vector<LayoutObject> children;
};

}  // namespace vcl
