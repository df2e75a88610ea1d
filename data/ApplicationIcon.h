// The application's icon at the sizes a window manager takes from a window, drawn by the build's icon painter and
// compiled in as raw pixels, so that the start-up decodes no picture.
#pragma once

#include <span>

#include "vcl/TApplication.h"

[[nodiscard]] std::span<const vcl::IconPicture> applicationIcon();
