// The fuzz build has no windows: the editors, their edit modes and the outline
// drawer are left out of it, and a drawn object there gets no editor.
#include "shapers/edit_modes.h"
#include "shapers/floater_shaper.h"
#include "shapers/path_outline_drawer.h"

namespace mosaro {

IEditor* CreateEditMode(const char*) { return nullptr; }
IEditor* CreateFloaterEditor() { return nullptr; }

void PathOutlineDrawer::DrawOutline(ui::DeviceContext&, IMovieViewSite*, const IPointList*, bool) const {}

}  // namespace mosaro
