// The column kernel on AArch64 Advanced SIMD (NEON): two lanes per vector.
#include "engine/EscapeKernel.h"

#if defined(__aarch64__)

#include "engine/LaneKernel.h"
#include "engine/NeonLanes.h"

namespace engine {

void escapeColumnsNeon(const ColumnsInput& input, ColumnSink& sink) {
    runLaneKernel<NeonLanes>(input, sink);
}

}  // namespace engine

#endif
