// The column kernel on AVX2: four lanes per vector, multiply and add kept apart.
#include "engine/Avx2Lanes.h"
#include "engine/EscapeKernel.h"
#include "engine/LaneKernel.h"
#include "engine/TightLoop.h"
#include "engine/exact/DifferenceLanes.h"

namespace engine {

// Declared beside the table of paths in RenderPath.cpp.
extern constinit const PathKernel avx2Kernel{
    &runLaneKernel<Avx2Lanes>,
    &tightLoop<Avx2Lanes>,
    &makeLaneCounter<Avx2Lanes>,
    {&exact::DifferenceLanes<Avx2Lanes, false>::run, &exact::DifferenceLanes<Avx2Lanes, true>::run}};

}  // namespace engine
