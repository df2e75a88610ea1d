// The second step of loading a layout: the tree into a form's controls, properties, fields and handlers.
#pragma once

#include <string>

#include "vcl/LayoutObject.h"

namespace vcl {

class PublishedTable;
class TForm;

// Creates the controls by class name, sets their properties and binds the form's published fields
// and handlers by name. Throws ELayoutError at the line of any name, class or property that does not
// fit, and for a published name that the layout lacks.
void buildLayout(TForm& form, const LayoutObject& root, PublishedTable& published, const std::string& source);

}  // namespace vcl
