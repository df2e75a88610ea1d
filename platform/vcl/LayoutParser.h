// The first step of loading a layout: its text into a tree of objects and properties.
#pragma once

#include <string>
#include <string_view>

#include "vcl/LayoutObject.h"

namespace vcl {

// The text holds one object with its properties and nested objects:
//   object Name: TClass
//     Property = 12 | 'text' | Name | [Name, Name]
//     object Child: TClass ... end
//   end
// Quotes inside a text are doubled; "//" starts a comment. Throws ELayoutError naming `source` and the line.
[[nodiscard]] LayoutObject parseLayout(std::string_view text, const std::string& source);

}  // namespace vcl
