// The column kernel on AArch64 Advanced SIMD (NEON): two lanes per vector.
#include "engine/EscapeKernel.h"
#include "engine/LaneKernel.h"
#include "engine/NeonLanes.h"
#include "engine/TightLoop.h"
#include "engine/exact/DifferenceLanes.h"

namespace engine {

// Declared beside the table of paths in RenderPath.cpp.
extern constinit const PathKernel neonKernel{
    &runLaneKernel<NeonLanes>,
    &tightLoop<NeonLanes>,
    &makeLaneCounter<NeonLanes>,
    {&exact::DifferenceLanes<NeonLanes, false>::run, &exact::DifferenceLanes<NeonLanes, true>::run}};

}  // namespace engine
