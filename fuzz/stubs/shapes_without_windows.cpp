// The fuzz build has no windows: the shape tools are left out of it, and a
// shape there gets no editor.
#include "shapes/fill_shapers.h"
#include "shapes/rectangle_shaper.h"
#include "shapes/selection_outline.h"
#include "shapes/selection_shapers.h"
#include "shapes/shape_kinds.h"

namespace mosaro {

IEditor* CLineSegmentShaper::CreateDefaultEditor() { return nullptr; }
IEditor* CRectangleShaper::CreateDefaultEditor() { return nullptr; }
IEditor* CPolylineShaper::CreateDefaultEditor() { return nullptr; }
IEditor* CPolygonShaper::CreateDefaultEditor() { return nullptr; }
IEditor* CHermiteCurveShaper::CreateDefaultEditor() { return nullptr; }
IEditor* CHermiteClosedCurveShaper::CreateDefaultEditor() { return nullptr; }
IEditor* CEllipseShaper::CreateDefaultEditor() { return nullptr; }
IEditor* CRegularPolygonShaper::CreateDefaultEditor() { return nullptr; }
IEditor* CStarShaper::CreateDefaultEditor() { return nullptr; }
IEditor* CMarqueeShaper::CreateDefaultEditor() { return nullptr; }
IEditor* CLassoShaper::CreateDefaultEditor() { return nullptr; }
IEditor* CWandShaper::CreateDefaultEditor() { return nullptr; }
IEditor* CreateFillEditor(bool) { return nullptr; }

// The selection outline keeps its edges; it draws no ants.
struct SelectionOutline::AntsBitmaps {};
void SelectionOutline::FreeAntsBitmaps(AntsBitmaps* bitmaps) { delete bitmaps; }
void SelectionOutline::Prepare(IMovieViewSite*, ui::DeviceContext&, IPict* mask) {
  if (mask) Build(mask);
}
void SelectionOutline::PrepareIfChanged(IMovieViewSite*, ui::DeviceContext&) {}
void SelectionOutline::Draw(IMovieViewSite*, ui::DeviceContext&) { phase_ = 0; }
void SelectionOutline::Step(IMovieViewSite*, ui::DeviceContext&) {}
void SelectionOutline::DrawLines(IMovieViewSite*, ui::DeviceContext&) {}

}  // namespace mosaro
