// The column kernel on AVX-512F: eight lanes per vector, multiply and add kept apart.
#include "engine/Avx512Lanes.h"
#include "engine/EscapeKernel.h"
#include "engine/LaneKernel.h"
#include "engine/TightLoop.h"
#include "engine/exact/DifferenceLanes.h"

namespace engine {

// Declared beside the table of paths in RenderPath.cpp.
extern constinit const PathKernel avx512Kernel{
    &runLaneKernel<Avx512Lanes>,
    &tightLoop<Avx512Lanes>,
    &makeLaneCounter<Avx512Lanes>,
    {&exact::DifferenceLanes<Avx512Lanes, false>::run, &exact::DifferenceLanes<Avx512Lanes, true>::run}};

}  // namespace engine
