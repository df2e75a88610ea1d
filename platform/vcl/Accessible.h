// The accessible interfaces of the toolkit's own widgets, which screen readers read (through AT-SPI on Linux).
#pragma once

namespace vcl {

// Puts them before Qt's own, which take the toolkit's widgets for plain ones; once Qt's application exists.
void installAccessibleInterfaces();

}  // namespace vcl
