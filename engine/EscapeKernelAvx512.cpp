// The column kernel on AVX-512F: eight lanes per vector, multiply and add kept apart.
#include "engine/EscapeKernel.h"

#if defined(__x86_64__)

#include "engine/Avx512Lanes.h"
#include "engine/LaneKernel.h"

namespace engine {

void escapeColumnsAvx512(const ColumnsInput& input, ColumnSink& sink) {
    runLaneKernel<Avx512Lanes>(input, sink);
}

}  // namespace engine

#endif
