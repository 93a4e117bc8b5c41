/*
 * Turns the selection tools' create-object actions into selection masks and passes the other
 * actions on to a floating-selection helper. ExecuteAction tries HandleAction first;
 * BuildWithPrefix then adds the key prefix of the concrete kind, which comes from a virtual call,
 * so one set of methods on the marquee serves the kinds derived from it. The drawing calls ask
 * DrawsAsFloater: false gives an empty answer or the base's, true makes a temporary shaper that
 * works for this one's host during that single call. The prefixed key lists are shared between
 * instances.
 */
#include "shapes/selection_shapers.h"

#include <cstring>
#include <map>
#include <string>

#include "core/exceptions.h"
#include "core/extent.h"
#include "core/interfaces/point_list.h"
#include "core/string_list.h"
#include "shapers/floater_op_helper.h"
#include "shapers/floater_shaper.h"
#include "shapes/selection_builder.h"

namespace mosaro {
namespace {

constexpr std::uint16_t kActionCreateObject = 2;

// The kinds' lists, made on first use and kept for the program's life.
IStringList* PrefixedKeys(const std::string& prefix, bool with_points) {
  static std::map<std::string, ComPtr<IStringList>> lists;
  // The suffix keeps the two variants of a prefix apart, as in "marquee" and "marquee+points".
  // Indexing inserts an empty pointer on the first request, and the reference lets it be filled in
  // place.
  ComPtr<IStringList>& list = lists[prefix + (with_points ? "+points" : "")];
  if (!list) {
    list.Reset(CreateStringList());
    if (with_points) list->Add("points");
    list->Add("selectionAddSubRep");
    for (const char* suffix : {"Slip", "Jump", "SlipTolerance", "HueAlphaRGB", "FeatherEdgeAmount"})
      list->Add(prefix + suffix);
  }
  // The map keeps the reference, so the caller gets a borrowed pointer.
  return list.get();
}

// A floating-selection shaper working for the given shaper's host while it
// lives.
class HostedFloater {
 public:
  explicit HostedFloater(const CShaper& drawn) : made_(CreateFloaterShaper()) {
    shaper_ = QueryAs<IShaper>(made_.get());
    edit_ = QueryAs<IShaperEdit>(made_.get());
    // A throw here skips the destructor, so ClearHost is not called on a shaper that never got a
    // host; the members already made release what they hold.
    if (!shaper_ || !edit_) ThrowIfFailed(E_NOINTERFACE);
    edit_->SetHost(drawn.GetHostDocument(), drawn.GetObjectNumber());
  }
  // Runs before the members are released, while edit_ is still valid.
  ~HostedFloater() { edit_->ClearHost(); }
  HostedFloater(const HostedFloater&) = delete;
  HostedFloater& operator=(const HostedFloater&) = delete;
  IShaper* operator->() const { return shaper_.get(); }

 private:
  ComPtr<IUnknown> made_;
  ComPtr<IShaper> shaper_;
  ComPtr<IShaperEdit> edit_;
};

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

IStroke* CMarqueeShaper::Render(IPict* picture, IObjectInstance* object, double t) {
  // The temporary lives to the end of the return expression, so the host stays set for the whole
  // call and is cleared once the result is made.
  return DrawsAsFloater() ? HostedFloater(*this)->Render(picture, object, t) : nullptr;
}

IExtent* CMarqueeShaper::GetExtent(IObjectInstance* object, double t) {
  return DrawsAsFloater() ? HostedFloater(*this)->GetExtent(object, t) : CreateExtent();
}

void CMarqueeShaper::DrawOutline(ui::DeviceContext& dc, IObjectInstance* object, IMovieViewSite* view, double t,
                                 IPointList* points) {
  if (DrawsAsFloater()) HostedFloater(*this)->DrawOutline(dc, object, view, t, points);
}

IPointList* CMarqueeShaper::GetPointsAt(IObjectInstance* object, double t) {
  return DrawsAsFloater() ? HostedFloater(*this)->GetPointsAt(object, t) : nullptr;
}

IPointList* CMarqueeShaper::GetTransformedPoints(IObjectInstance* object, double t, IPointList* points) {
  if (DrawsAsFloater()) return HostedFloater(*this)->GetTransformedPoints(object, t, points);
  if (!points) return GetPointsAt(object, t);
  // The caller can then release the result in the same way whether it is this list or one from
  // GetPointsAt.
  points->AddRef();
  return points;
}

IPointList* CMarqueeShaper::MapPoints(IObjectInstance* object, double t, IPointList* points, RealPoint scale,
                                      double x_rotation, double y_rotation, double z_rotation) {
  if (DrawsAsFloater())
    return HostedFloater(*this)->MapPoints(object, t, points, scale, x_rotation, y_rotation, z_rotation);
  return CShaper::MapPoints(object, t, points, scale, x_rotation, y_rotation, z_rotation);
}

IEditor* CMarqueeShaper::CreateEditor(const char* edit_mode) {
  // The null test has to come first, since strcmp must not be given a null pointer.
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
  // Any non-zero status ends the call here, so the other actions reach the helper only if
  // kActionNotHandled is zero.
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
