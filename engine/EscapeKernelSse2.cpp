// The column kernel on SSE2: two lanes per vector.
#include "engine/EscapeKernel.h"

#if defined(__x86_64__)

#include "engine/LaneKernel.h"
#include "engine/Sse2Lanes.h"

namespace engine {

void escapeColumnsSse2(const ColumnsInput& input, ColumnSink& sink) {
    runLaneKernel<Sse2Lanes>(input, sink);
}

}  // namespace engine

#endif
