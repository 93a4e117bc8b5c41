#pragma once
// CShaper: the base of every shaper kind. A shaper holds no drawn object: it
// interprets the object instances of its kind (their settings, path and
// transform) at a time, and aggregates one action envelope, with which the
// shaper itself answers IActionEnvelope.
//
// A kind derives from CShaper, gives its display name, its five key lists and
// CreateInstance, and overrides Render and whatever else it draws
// differently. Kinds are made through NewShaper, which completes the
// aggregation once the object holds its first reference.
//
// Object keys the base reads: "timeMode", "time", "startTime", "endTime"
// (seconds), "points", "path", "action envelope", "xScale", "yScale",
// "xRotation", "yRotation", "zRotation" (radians) and the extent cache
// "extent" / "extentTime". A missing or mistyped key counts as its neutral
// value (scale 1, rotation 0, mode 0, no path: position (0, 0)).

#include <cstdint>
#include <initializer_list>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "core/int_rect.h"
#include "core/interfaces/action.h"
#include "core/interfaces/point_list.h"
#include "core/interfaces/shaper.h"

namespace mosaro {

class IEditEngine;
class IPict;

class CShaper : public CComObject<IShaper, IShaperEdit, IShaperInfo, IActionHandler> {
 public:
  enum class EnvelopeKind { kPlain, kKeepsPath };

  // IShaper. Times are seconds.
  // The base draws nothing.
  IStroke* Render(IPict* picture, IObjectInstance* object, double t) override;
  // The bounds of the transformed points at t (grown by the brush tip's hot
  // spot, plus one pixel right and bottom, for kinds drawn with the brush);
  // null outside the object's time (its ends count within 1e-10) or without
  // points. Cached in the object's own settings for one time.
  IExtent* GetExtent(IObjectInstance* object, double t) override;
  IExtent* ComputeBounds(IObjectInstance* object, double t) override;
  IPointList* GetPointsAt(IObjectInstance* object, double t) override;
  IPointList* GetTransformedPoints(IObjectInstance* object, double t, IPointList* points) override;
  IPointList* MapPoints(IObjectInstance* object, double t, IPointList* points, RealPoint scale, double x_rotation,
                        double y_rotation, double z_rotation) override;
  // Without points: the active object's transformed points, closed, through
  // an outline drawer; given points draw nothing here.
  void DrawOutline(ui::DeviceContext& dc, IObjectInstance* object, IMovieViewSite* view, double t,
                   IPointList* points) override;
  // Progress 0 in frame mode and for a segment of no length, else the
  // fraction of the segment (held in 0..1) through the "action envelope"
  // curve, clamped to 0..1; the point at that fraction of the length of the
  // smooth curve through the path (16 samples a segment).
  RealPoint ProgressAlongPath(IObjectInstance* object, double t, IPointList* path) override;

  // IShaperEdit
  void SetHost(IMovieDocument* document, std::int16_t object_number) override;
  void ClearHost() override;
  // The edit modes "rotate" and "stretch"; null for other names (kinds
  // answer their own tool and hand the edit modes to the base).
  IEditor* CreateEditor(const char* edit_mode) override;

  // IActionHandler: the kind's DispatchAction first; what it leaves goes to
  // the stroke-operation helper (settings changes and time-mode changes of
  // the host's active object).
  ActionStatus ExecuteAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) override;

  // Transforms points in place into the object's picture at t: scale,
  // rotation about z, perspective rotation about x and y (depth held at
  // -288), then the offset by the position on the path. settings_at is the
  // object's settings at t (null: no scale or rotation).
  virtual void BuildTransform(IPointList& points, IObjectInstance* object, ISettingsTable* settings_at, double t);
  // True for kinds drawn with the brush: their bounds grow by half the tip.
  virtual bool UsesBrush(IObjectInstance* object);
  // A copy of base in which sample i moves by to[i] - from[i], time and
  // pressure 0; from and to must hold at least as many samples as base.
  static CPointListPtr OffsetPoints(const IPointList& base, const IPointList& from, const IPointList& to);
  // How SpreadPointsEdit moves a keyframe's points: OffsetPoints, unless the
  // kind keeps its points in a fixed form (a line's two ends, a rectangle's
  // four corners) that an offset must keep.
  virtual CPointListPtr OffsetKindPoints(const IPointList& base, const IPointList& from, const IPointList& to) {
    return OffsetPoints(base, from, to);
  }

  // The document and object number given with SetHost (no reference held).
  IMovieDocument* GetHostDocument() const { return host_; }
  std::int16_t GetObjectNumber() const { return object_number_; }
  // The host document's engine, or null.
  IEditEngine* GetHostEngine() const;
  // The envelope (no reference added: it lives as long as the shaper).
  IActionEnvelope* GetEnvelope() const { return envelope_; }

  // The mask layer's frame at t while the host document's mask is on, else
  // null (one reference in the holder).
  ComPtr<IPict> GetMaskFrameAt(double t) const;
  // Whether t lies outside the object's time (its segment in time mode, else
  // its "time"); its ends count within 1e-10.
  static bool IsOutsideObjectTime(IObjectInstance* object, double t);
  // The extent cache of an object for t: the cached rectangle, or false
  // (a stale cache is dropped); SetCachedExtent stores one. Neither records
  // an undo item: the cache travels with the object and is never undone.
  static bool GetCachedExtent(IObjectInstance* object, double t, IntRect* rect);
  static void SetCachedExtent(IObjectInstance* object, double t, const IntRect& rect);
  // A change of "points" made while both keyframes are edited: moves both
  // keyframes' points by the change and refreshes where the object was and
  // is. Answers 1 when done, 0 when it does not apply (other keys, a
  // keyframe scope, frame mode, no active object, or "points" lists shorter
  // than a keyframe's); the active object's extent cache is dropped either
  // way.
  ActionStatus SpreadPointsEdit(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);

  // A kind made and aggregated with its envelope (one reference).
  template <class Kind, class... Args>
  static ComPtr<IShaper> NewShaper(Args&&... args) {
    ComPtr<Kind> kind(NewComObject<Kind>(std::forward<Args>(args)...));
    kind->AttachEnvelope();
    return ComPtr<IShaper>::Share(static_cast<IShaper*>(kind.get()));
  }

 protected:
  explicit CShaper(EnvelopeKind envelope = EnvelopeKind::kPlain) : envelope_kind_(envelope) {}
  ~CShaper() override;

  // The envelope kind the shaper was made with, for CreateInstance.
  EnvelopeKind envelope_kind() const { return envelope_kind_; }

  HRESULT InternalQueryInterface(const Guid& iid, void** out) override;

  // A kind's static key list: made from the keys on the first call, kept in
  // holder for the program's life.
  static IStringList* KeyList(ComPtr<IStringList>& holder, std::initializer_list<const char*> keys);

 private:
  void AttachEnvelope();

  IMovieDocument* host_ = nullptr;
  std::int16_t object_number_ = 0;
  EnvelopeKind envelope_kind_;
  ComPtr<IUnknown> envelope_inner_;
  IActionEnvelope* envelope_ = nullptr;
};

}  // namespace mosaro
