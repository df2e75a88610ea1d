// A view's bounds as the decimal numbers their texts stand for, read exactly to the precision a grid of them needs,
// and what the choice of arithmetic and the picture's size take from them.
#pragma once

#include <array>
#include <optional>

#include "engine/BandRenderer.h"
#include "engine/ViewWindow.h"
#include "rtl/FloatConvert.h"

namespace engine::exact {

// The most bits the grid and its reference orbit are computed with. Every view whose neighbouring grid points lie
// at least 2^-39900 apart, relative to its largest bound (or to 1), is drawn: any view at least 1E-12000 as wide or
// as high on 65535 pixels, every view 1E-10000 wide.
inline constexpr int precisionCap = 40000;

// P min, P max, Q min, Q max.
using ExactBounds = std::array<rtl::DecimalNumber, 4>;

// The texts under the user's decimal separator, with the errors of readViewWindow, in its order.
[[nodiscard]] ExactBounds readExactBounds(const BoundTexts& texts);

// The bits that tell the grid's neighbouring points apart with 64 to spare, at least 128; none beyond precisionCap.
[[nodiscard]] std::optional<int> gridPrecision(const ExactBounds& bounds, PictureSize size);

// squarePixelHeight of the exact bounds: width · |Q max − Q min| / |P max − P min|, rounded half away from zero,
// at least 1; none where that is no number up to maxPictureSide.
[[nodiscard]] std::optional<int> squarePixelHeight(const ExactBounds& bounds, int width);

// Whether the grid's every two neighbouring points along each axis are distinct doubles (bounds that are the same
// number have no neighbours to tell apart): where the double loop draws the view.
[[nodiscard]] bool doublesTellApart(const ExactBounds& bounds, const ViewWindow& view, PictureSize size);

}  // namespace engine::exact
