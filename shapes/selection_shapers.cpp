#include "shapes/selection_shapers.h"

#include <cstring>
#include <map>
#include <string>

#include "core/extent.h"
#include "core/interfaces/point_list.h"
#include "core/string_list.h"
#include "shapers/floater_op_helper.h"
#include "shapes/selection_builder.h"

namespace mosaro {
namespace {

constexpr std::uint16_t kActionCreateObject = 2;

// The kinds' lists, made on first use and kept for the program's life.
IStringList* PrefixedKeys(const std::string& prefix, bool with_points) {
  static std::map<std::string, ComPtr<IStringList>> lists;
  ComPtr<IStringList>& list = lists[prefix + (with_points ? "+points" : "")];
  if (!list) {
    list.Reset(CreateStringList());
    if (with_points) list->Add("points");
    list->Add("selectionAddSubRep");
    for (const char* suffix : {"Slip", "Jump", "SlipTolerance", "HueAlphaRGB", "FeatherEdgeAmount"})
      list->Add(prefix + suffix);
  }
  return list.get();
}

}  // namespace

IUnknown* CreateMarqueeShaper() { return CShaper::NewShaper<CMarqueeShaper>().Detach(); }
IUnknown* CreateLassoShaper() { return CShaper::NewShaper<CLassoShaper>().Detach(); }
IUnknown* CreateWandShaper() { return CShaper::NewShaper<CWandShaper>().Detach(); }
IUnknown* CreateSeparatorShaper() { return CShaper::NewShaper<CSeparatorShaper>().Detach(); }

IUnknown* CMarqueeShaper::CreateInstance() { return CreateMarqueeShaper(); }
IUnknown* CLassoShaper::CreateInstance() { return CreateLassoShaper(); }
IUnknown* CWandShaper::CreateInstance() { return CreateWandShaper(); }
IUnknown* CSeparatorShaper::CreateInstance() { return CreateSeparatorShaper(); }

IStringList* CMarqueeShaper::GetAnimatedKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {});
}
IStringList* CMarqueeShaper::GetFixedKeys() { return PrefixedKeys(GetKeyPrefix(), true); }
IStringList* CMarqueeShaper::GetEnvironmentKeys() { return PrefixedKeys(GetKeyPrefix(), false); }
IStringList* CMarqueeShaper::GetGeometryKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"points"});
}

IStroke* CMarqueeShaper::Render(IPict*, IObjectInstance*, double) { return nullptr; }
IExtent* CMarqueeShaper::GetExtent(IObjectInstance*, double) { return CreateExtent(); }
void CMarqueeShaper::DrawOutline(ui::DeviceContext&, IObjectInstance*, IMovieViewSite*, double, IPointList*) {}
IPointList* CMarqueeShaper::GetPointsAt(IObjectInstance*, double) { return nullptr; }

IPointList* CMarqueeShaper::GetTransformedPoints(IObjectInstance* object, double t, IPointList* points) {
  if (!points) return GetPointsAt(object, t);
  points->AddRef();
  return points;
}

IEditor* CMarqueeShaper::CreateEditor(const char* edit_mode) {
  if (edit_mode && std::strcmp(edit_mode, "default") != 0) return nullptr;
  return CreateDefaultEditor();
}

// The tools themselves are window code: selection_editor.cpp and
// lasso_editor.cpp make them.

ActionStatus CMarqueeShaper::HandleAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  if (!action || action->GetId() != kActionCreateObject) return kActionNotHandled;
  return BuildWithPrefix(action, recorder, call_list);
}

ActionStatus CMarqueeShaper::ExecuteAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  if (const ActionStatus status = HandleAction(action, recorder, call_list)) return status;
  CFloaterOpHelper helper;
  helper.Init(this, DocumentFor(action), GetEnvelope(), GetObjectNumber());
  return helper.HandleAction(action, recorder, call_list);
}

ActionStatus CMarqueeShaper::BuildWithPrefix(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  return BuildSelectionMask(DocumentFor(action), action, recorder, call_list, GetKeyPrefix());
}

IMovieDocument* CMarqueeShaper::DocumentFor(IAction* action) const {
  if (IMovieDocument* host = GetHostDocument()) return host;
  return action ? action->GetTarget() : nullptr;
}

}  // namespace mosaro
