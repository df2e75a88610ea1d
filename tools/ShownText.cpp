// Control bytes escaped as C writes them.
#include "ShownText.h"

#include <array>
#include <cstdio>

namespace tools {

std::string shownText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        if (character == '\\') {
            shown += "\\\\";
        } else if (character == '\n') {
            shown += "\\n";
        } else if (character == '\t') {
            shown += "\\t";
        } else if (character == '\r') {
            shown += "\\r";
        } else if (byte < 0x20U || byte == 0x7FU) {
            std::array<char, 5> escape{};
            std::snprintf(escape.data(), escape.size(), "\\x%02X", static_cast<unsigned>(byte));
            shown += escape.data();
        } else {
            shown += character;
        }
    }
    return shown;
}

}  // namespace tools
