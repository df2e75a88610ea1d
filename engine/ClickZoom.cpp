// The click zoom's check of a stored bound.
#include "engine/ClickZoom.h"

#include <cmath>

#include "rtl/Exception.h"

namespace engine {

double storedBound(double bound) {
    if (!std::isfinite(bound)) {
        throw rtl::EOverflow();
    }
    return bound;
}

}  // namespace engine
