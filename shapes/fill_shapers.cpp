/*
 * Creating a fill runs through PrepareFill, which renders one mask per frame into a temporary
 * movie, crops the movie to a single rectangle, hands the result to the engine as its floating
 * layer and writes the placement into the action's parameters. The virtual GetKeyPrefix steers the
 * kind: the region keys, the settings the mask is built from, the progress texts and the choice of
 * editor all follow from it. CEdgeFillShaper can therefore inherit the whole procedure unchanged.
 */
#include "shapes/fill_shapers.h"

#include <cstring>
#include <initializer_list>
#include <map>
#include <string>

#include "actions/action.h"
#include "core/exceptions.h"
#include "core/extent.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/movie_file.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/string_list.h"
#include "model/avi_video_layer.h"
#include "model/avi_video_stream.h"
#include "model/channel_frames.h"
#include "model/key_track.h"
#include "model/movie_factory.h"
#include "shapes/selection_builder.h"

namespace mosaro {
namespace {

constexpr std::uint16_t kActionCreateObject = 2;
constexpr int kCreatingFloodFill = 60031, kCalculatingFloodFill = 60032;
constexpr int kCreatingEdgeFill = 60044, kCalculatingEdgeFill = 60045;

// The list of a kind of the prefix: the keys before, the prefix's "Slip",
// "Jump", "SlipTolerance" and "HueAlphaRGB", the keys after; made on first
// use and kept for the program's life.
IStringList* WithRegionKeys(std::map<std::string, ComPtr<IStringList>>& lists, const std::string& prefix,
                            std::initializer_list<const char*> before, std::initializer_list<const char*> after) {
  // The lookup inserts an empty entry for a new prefix, and the reference lets it be filled in
  // place. One list per prefix is needed because the callers' static maps are shared by both
  // kinds: a single static list would keep the keys of whichever kind asked first. For "edgeFill"
  // the region keys begin with "edgeFillSlip". The returned pointer is borrowed, as the map keeps
  // the reference.
  ComPtr<IStringList>& list = lists[prefix];
  if (!list) {
    list.Reset(CreateStringList());
    for (const char* key : before) list->Add(key);
    for (const char* suffix : {"Slip", "Jump", "SlipTolerance", "HueAlphaRGB"}) list->Add(prefix + suffix);
    for (const char* key : after) list->Add(key);
  }
  return list.get();
}

}  // namespace

IUnknown* CreateFloodFillShaper() { return CShaper::NewShaper<CFloodFillShaper>().Detach(); }
IUnknown* CreateEdgeFillShaper() { return CShaper::NewShaper<CEdgeFillShaper>().Detach(); }
IUnknown* CFloodFillShaper::CreateInstance() { return CreateFloodFillShaper(); }
IUnknown* CEdgeFillShaper::CreateInstance() { return CreateEdgeFillShaper(); }

IStringList* CFloodFillShaper::GetAnimatedKeys() {
  // No key here depends on the prefix, so one list can serve both kinds.
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"color", "backgroundColor", "inkSettings", "xScale", "yScale", "xRotation", "yRotation",
                        "zRotation", "gradientLeft", "gradientRight"});
}

// The fixed and the environment keys carry the region settings the kind
// builds its fill with, those of its own prefix, so that an edge fill object
// records (and, while it floats, shows and takes) the edge fill's settings.
IStringList* CFloodFillShaper::GetFixedKeys() {
  static std::map<std::string, ComPtr<IStringList>> lists;
  return WithRegionKeys(lists, GetKeyPrefix(), {"points"},
                        {"path", "ink", "colorInterpolationHls", "colorInterpolationClockwise", "floaterFirstFrame",
                         "floaterLoopType", "floaterXRefOffset", "floaterYRefOffset", "action envelope",
                         "gradientType"});
}

IStringList* CFloodFillShaper::GetEnvironmentKeys() {
  static std::map<std::string, ComPtr<IStringList>> lists;
  return WithRegionKeys(lists, GetKeyPrefix(), {},
                        {"ink", "inkSettings", "color", "backgroundColor", "colorInterpolationHls",
                         "colorInterpolationClockwise", "gradientLeft", "gradientRight", "gradientType",
                         "action envelope"});
}

IStringList* CFloodFillShaper::GetGeometryKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"xScale", "yScale", "xRotation", "yRotation", "zRotation", "path", "floaterXRefOffset",
                        "floaterYRefOffset", "floaterFirstFrame", "floaterLoopType"});
}

IStringList* CFloodFillShaper::GetEditKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"points", "xScale", "yScale", "xRotation", "yRotation", "zRotation", "path",
                        "floaterXRefOffset", "floaterYRefOffset", "floaterName", "floaterFirstFrame",
                        "floaterLoopType"});
}

// The text is compared, not the pointer. A derived kind with any other prefix counts as a flood
// fill.
bool CFloodFillShaper::IsEdge() { return std::strcmp(GetKeyPrefix(), "edgeFill") == 0; }

IEditor* CFloodFillShaper::CreateEditor(const char* edit_mode) {
  // The null test has to come first, because strcmp must not be given a null pointer.
  if (!edit_mode || std::strcmp(edit_mode, "modify") == 0 || std::strcmp(edit_mode, "default") == 0)
    return CreateDefaultEditor();
  return IsEdge() ? nullptr : CShaper::CreateEditor(edit_mode);
}

IEditor* CFloodFillShaper::CreateDefaultEditor() { return CreateFillEditor(IsEdge()); }

ActionStatus CFloodFillShaper::ExecuteAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  if (!action) return kActionNotHandled;
  // Creation is taken over here and does not reach the base's ExecuteAction; other action ids do.
  if (action->GetId() == kActionCreateObject) return PrepareFill(action, recorder);
  return CShaper::ExecuteAction(action, recorder, call_list);
}

ActionStatus CFloodFillShaper::PrepareFill(IAction* action, IUndoStep* recorder) {
  IMovieDocument* document = DocumentFor(action);
  IEditEngine* engine = document ? document->GetEditEngine() : nullptr;
  if (!engine) return kActionNotHandled;
  const std::string prefix = GetKeyPrefix();
  const bool edge = IsEdge();
  const bool time_mode = engine->GetTimeMode() == kTimeMode;
  const double start = time_mode ? engine->GetSegmentStart() : engine->GetCurrentTime();
  // Outside time mode both ends are the current time, so the range starts and ends at the same
  // instant.
  const double end = time_mode ? engine->GetSegmentEnd() : start;
  const std::int32_t count = FramesOfRange(*engine, start, end).Count();

  // The masks' bounds by frame; the first key sets where the layer's frames
  // start.
  CKeyTrackPtr track(CreateKeyTrack());
  ComPtr<IExtent> empty(CreateExtent());
  track->SetSingleKey(empty.get(), start);
  if (count > 1) {
    document->SetPendingProgressText(edge ? kCreatingEdgeFill : kCreatingFloodFill,
                                     edge ? kCalculatingEdgeFill : kCalculatingFloodFill);
  }
  const FrameSize size = engine->GetFrameSize();
  const double d = engine->GetFrameDuration();
  ComPtr<IMovieLayer> movie;
  if (Failed(CreateModelMovie(size.width, size.height, d, 0, 0, 0, 255, count, movie.Out())) || !movie) {
    SetActionErrorId(kActionInternalError);
    return ActionFailed();
  }
  // The mask goes into the movie's alpha: the floating picture's coverage.
  ComPtr<IAviLayer> layer(CreateAviVideoLayer());
  layer->Init(movie.get(), kChannelAlpha, 0, document, false);
  const ActionStatus built = BuildSelectionMask(document, action, nullptr, nullptr, prefix, layer.get(), &track);
  // Any other status goes back to the caller unchanged. The engine's floating layer has not been
  // set at this point, so an early return leaves it alone.
  if (built != kActionDone) return built;

  // One rectangle serves all frames, so the cropped picture keeps its size and its reference point
  // from frame to frame. A missing extent is treated like an empty one.
  ComPtr<IExtent> total(track->GetTotalExtent());
  const IntRect rect = total ? total->GetRect() : IntRect{};
  if (rect.IsEmpty()) {
    // Nothing to fill on any frame.
    SetActionErrorId(kActionCancelledByUser);
    return ActionFailed();
  }
  ComPtr<CAviVideoStream> stream(NewComObject<CAviVideoStream>());
  // The temporary movie has its own time line starting at 0, whatever the segment's start in the
  // document. With 10 frames of 0.1 seconds the range is 0.0 to 1.0.
  ThrowIfFailed(stream->InitFromRange(movie.get(), 0, rect, 0.0, count * d, kChannelAlpha, false));
  // This comes after the empty test, so a fill that covers nothing never installs a layer.
  engine->SetFloatingLayer(stream.get(), recorder);

  ISettingsTable* parameters = action->GetParameters();
  // Whole-number halves are used for both the centre and the reference offsets, so that centre
  // minus offset gives back the rectangle's corner exactly. For left = 10 and width = 21 the half
  // is 10 and the centre 20, and 20 - 10 is 10 again. Rounding one of the two differently would
  // shift the fill by a pixel.
  const std::int32_t half_width = rect.Width() / 2, half_height = rect.Height() / 2;
  const RealPoint centre{double(rect.left + half_width), double(rect.top + half_height)};
  CPointListPtr path(CreatePointList());
  // Two equal samples give the path a beginning and an end at the same place, so the fill starts
  // without motion.
  path->Append(centre, 0.0, 0.0);
  path->Append(centre, 0.0, 0.0);
  // The values are written into the action's own parameters, where the code that handles the
  // action after this return can read them.
  parameters->SetValueAndRelease("path", CreatePointListValue(path.get()), nullptr);
  parameters->SetValueAndRelease("floaterXRefOffset", CreateShortValue(static_cast<std::int16_t>(half_width)), nullptr);
  parameters->SetValueAndRelease("floaterYRefOffset", CreateShortValue(static_cast<std::int16_t>(half_height)),
                                 nullptr);
  parameters->SetValueAndRelease("floaterFirstFrame", CreateShortValue(0), nullptr);
  parameters->SetValueAndRelease("floaterLoopType", CreateShortValue(3), nullptr);
  // Not handled: the document makes the fill the active object.
  return kActionNotHandled;
}

}  // namespace mosaro
