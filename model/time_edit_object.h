#pragma once
// CTimeEditObject: the editing engine's companion. It ends the document's
// time-edit chain: when frames change, appear or disappear it keeps the
// view-update notifier, the document's views, the engine's thumbnail client
// and the time bar in step, and adds to the action's call list the undo call
// that repeats or inverts the notice. It also caches pictures of the ink
// target layer with the active object drawn in at the times the views show,
// so that repainting a view does not render the object again and again.
//
// Pictures: what the cache hands out is always a clone (the picture library
// shares pixels until one side writes), and what is handed in is cloned
// before it is kept, so no caller writes into a cached picture.
//
// Busy guard: while the active object is being rendered, the picture paths
// (GetFrameAt, GetFrameInto, SetCachedFrame, GetObjectPictureAt) neither read
// nor fill the cache nor render: they answer the target layer's own picture
// (SetCachedFrame keeps nothing), so a shaper that asks for frames while it
// renders never recurses into itself. Notices that frames changed still drop
// what they make stale.
//
// Life: made by the engine, which owns it; the engine is not counted.

#include <vector>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "core/interfaces/time_edit.h"
#include "model/picture_cache.h"

namespace mosaro {

class CEditEngine;
class IAviLayer;
class IMovieViewSite;
class IStroke;

class CTimeEditObject : public CComObject<ITimeEdit, ITimeEditPictures> {
 public:
  explicit CTimeEditObject(CEditEngine& engine);
  ~CTimeEditObject() override;

  // The companion ends the chain.
  void SetNext(ITimeEdit*) override {}
  IPict* GetFrameAt(double time) override;
  // Kept for the ink target layer, whatever the viewed times.
  void SetCachedFrame(IPict* picture, double time) override;
  // Makes sure a current picture is cached and answers it; the target is
  // not used.
  IPict* GetFrameInto(double time, IPict* target) override;
  void FramesRemoved(double from, double last, IInterfaceList* call_list) override;
  void FramesInserted(double at, double last, IInterfaceList* call_list, std::int16_t count) override;
  void FramesChanged(IKeyTrack* track, double t0, double t1, IInterfaceList* call_list) override;
  void KeysChanged(IKeyTrack* track) override;
  void DropCachedFrame(double from, double to) override;
  void SetKeyTimes(const double* times, std::int16_t count) override;

  IPict* GetObjectPictureAt(double time) override;
  IPict* GetTargetPictureAt(double time) override;

  // The times the cache holds pictures for, newest first.
  std::vector<double> CachedTimes() const { return cache_.Times(); }

 private:
  ComPtr<IPict> TargetPicture(IAviLayer* target, double time);
  // Renders the active object onto the picture under the busy flag and
  // answers the stroke the shaper gave, if any.
  ComPtr<IStroke> RenderObject(IPict* picture, double time);
  template <class Call>
  void AddCall(IInterfaceList* call_list, double first, double second, std::int32_t word);
  std::vector<IMovieViewSite*> Views();

  CEditEngine& engine_;
  KeyTimeList cache_;
  bool busy_ = false;
};

}  // namespace mosaro
