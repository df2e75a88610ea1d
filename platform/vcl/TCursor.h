// The mouse cursors a control can show.
#pragma once

namespace vcl {

enum TCursor { crDefault, crHandPoint, crNoDrop };

}  // namespace vcl
