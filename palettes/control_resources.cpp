/*
 * Parses the resource script on the first call and returns that same set afterwards.
 */
#include "palettes/control_resources.h"

namespace mosaro::palettes {

const ui::ResourceSet& ControlResources() {
  static const ui::ResourceSet resources = [] {
    ui::ResourceSet set;
    set.ParseFile(":/mosaro/palettes/controls.rc");
    return set;
  }();
  return resources;
}

}  // namespace mosaro::palettes
