// The column kernel on AVX2: four lanes per vector, multiply and add kept apart.
#include "engine/EscapeKernel.h"

#if defined(__x86_64__)

#include "engine/Avx2Lanes.h"
#include "engine/LaneKernel.h"

namespace engine {

void escapeColumnsAvx2(const ColumnsInput& input, ColumnSink& sink) {
    runLaneKernel<Avx2Lanes>(input, sink);
}

}  // namespace engine

#endif
