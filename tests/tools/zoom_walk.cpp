// Prints the bound texts after each press of the seeded zoom walk from the initial view, four texts a line,
// with a full stop for the decimal separator: the same lines on every machine.
#include <cstdio>

#include "ZoomWalk.h"
#include "rtl/NumberFormat.h"

int main() {
    rtl::setDecimalSeparator(".");
    for (const engine::BoundTexts& texts :
         zoomwalk::walk({"-1.5", "0.5", "-1", "1"}, zoomwalk::seed, zoomwalk::presses)) {
        std::printf("%s %s %s %s\n", texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str());
    }
    return 0;
}
