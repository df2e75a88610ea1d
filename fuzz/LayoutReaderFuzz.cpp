// The layout reader on any text: a tree, or an error that names a line of the text; never a crash or another error.
#include <algorithm>
#include <string>
#include <string_view>

#include "FuzzTarget.h"
#include "vcl/ELayoutError.h"
#include "vcl/LayoutParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string source = "Fuzz.layout";
    try {
        const vcl::LayoutObject root = vcl::parseLayout(text, source);
        if (root.name.empty() || root.className.empty() || root.line < 1) {
            fuzz::report("a tree without a name, a class or a line");
        }
    } catch (const vcl::ELayoutError& error) {
        const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
        if (error.line() < 1 || error.line() > lines) {
            fuzz::report("an error at a line the text does not have");
        }
        const std::string prefix = source + ", line " + std::to_string(error.line()) + ": ";
        if (!error.message().starts_with(prefix) || error.message().size() == prefix.size()) {
            fuzz::report("an error that does not name the source, its line and the reason");
        }
    }
    return 0;
}
