// The fuzz build has no windows: the shape tools are left out of it, and a
// shape there gets no editor.
#include "shapes/rectangle_shaper.h"
#include "shapes/shape_kinds.h"

namespace mosaro {

IEditor* CLineSegmentShaper::CreateDefaultEditor() { return nullptr; }
IEditor* CRectangleShaper::CreateDefaultEditor() { return nullptr; }
IEditor* CPolylineShaper::CreateDefaultEditor() { return nullptr; }
IEditor* CPolygonShaper::CreateDefaultEditor() { return nullptr; }

}  // namespace mosaro
