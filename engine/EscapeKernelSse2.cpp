// The column kernel on SSE2: two lanes per vector.
#include "engine/EscapeKernel.h"
#include "engine/LaneKernel.h"
#include "engine/Sse2Lanes.h"
#include "engine/TightLoop.h"
#include "engine/exact/DifferenceLanes.h"

namespace engine {

// Declared beside the table of paths in RenderPath.cpp.
extern constinit const PathKernel sse2Kernel{
    &runLaneKernel<Sse2Lanes>,
    &tightLoop<Sse2Lanes>,
    &makeLaneCounter<Sse2Lanes>,
    {&exact::DifferenceLanes<Sse2Lanes, false>::run, &exact::DifferenceLanes<Sse2Lanes, true>::run}};

}  // namespace engine
