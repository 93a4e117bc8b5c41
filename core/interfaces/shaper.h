#pragma once
// What the object model, the actions, the movie model and the application use
// of a drawing tool ("shaper"). The shaper framework implements these.

#include <cstdint>

#include "core/int_rect.h"
#include "core/interfaces/unknown.h"
#include "core/real_point.h"

namespace mosaro {

class IEditor;
class IExtent;
class IMovieDocument;
class IMovieViewSite;
class IObjectInstance;
class IPict;
class IPointList;
class ISettingValue;
class ISettingsTable;
class IStringList;
class IUndoStep;

namespace ui {
class DeviceContext;
}

// The information interface every shaper kind answers.
class IShaperInfo : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("64a536c0-27e9-101b-8f22-04021c007002");

  // The kind's display name ("Rectangle", "Paintbrush", "Floating Selection"),
  // owned by the shaper and valid while it lives.
  virtual const char* GetKindName() = 0;
  // A new shaper of the same kind with its own settings (one reference, owned
  // by the caller), as its main interface.
  virtual IUnknown* CreateInstance() = 0;
  // The kind's environment keys: the settings a new object of the kind takes
  // from the environment, and those a pasted shape whose table holds
  // "grabEnvironment" takes from the application's settings. Owned by the
  // shaper's class (no reference added).
  virtual IStringList* GetEnvironmentKeys() = 0;
  // The kind's other key lists, built once and kept like the environment
  // keys (no reference added).
  // Keys whose value may differ between the two keyframes of a segment: in
  // time mode each holds a start/end pair (or a table of such pairs).
  virtual IStringList* GetAnimatedKeys() = 0;
  // Keys held constant over the whole action ("path", "ink", "brush", ...).
  virtual IStringList* GetFixedKeys() = 0;
  // Keys that make the object's shape and place.
  virtual IStringList* GetGeometryKeys() = 0;
  // Keys the edit modes change.
  virtual IStringList* GetEditKeys() = 0;

 protected:
  ~IShaperInfo() = default;
};

// What a render answers: the drawing still to be done, in slices. The
// view-update notifier steps it on idle and repaints what each slice changed.
class IStroke : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("e1a94c3b-6f27-4d85-92b0-c7d5e8a31f46");

  // Does one slice of the work and writes the image rectangle it changed.
  // S_OK: more work remains; S_FALSE or a failure: the stroke is done.
  virtual HRESULT Step(IntRect* changed) = 0;
  // Does all the remaining work at once and writes the rectangle it changed.
  virtual void Finish(IntRect* changed) = 0;
  // Hands what the stroke still holds to the receiver; null drops it.
  virtual void Flush(IUnknown* receiver) = 0;
  // The value handed to the caller of the notifier's FinishNow.
  virtual std::int32_t GetResult() = 0;

 protected:
  ~IStroke() = default;
};

// The render interface: how a shaper draws an object. Times are seconds.
class IShaper : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("7f3b2d18-9c45-4e6a-b1d0-58e2a4c9f703");

  // Draws the object onto the picture at the time; answers a stroke (one
  // reference) or null.
  virtual IStroke* Render(IPict* picture, IObjectInstance* object, double time) = 0;
  // A new extent (one reference) of the object's bounds at the time, or null
  // when the object does not exist then.
  virtual IExtent* GetExtent(IObjectInstance* object, double time) = 0;
  // The points (null: the object's own points at the time) placed at the
  // time through the object's transform; a new list (one reference).
  virtual IPointList* GetTransformedPoints(IObjectInstance* object, double time, IPointList* points) = 0;
  // The object's position on the path (null: its own "path") at the time,
  // in image coordinates.
  virtual RealPoint ProgressAlongPath(IObjectInstance* object, double time, IPointList* path) = 0;
  // A new extent (one reference) of the untransformed points at the time.
  virtual IExtent* ComputeBounds(IObjectInstance* object, double time) = 0;
  // A copy of "points" of the object's settings at the time (one reference),
  // or null when the object does not exist then.
  virtual IPointList* GetPointsAt(IObjectInstance* object, double time) = 0;
  // A copy of points scaled by the factors and rotated (radians) about the
  // object's position on its path at the time (one reference).
  virtual IPointList* MapPoints(IObjectInstance* object, double time, IPointList* points, RealPoint scale,
                                double x_rotation, double y_rotation, double z_rotation) = 0;
  // Draws an outline into the view's context (image points through the
  // view). Without points: the engine's active object's transformed points
  // at the time, closed; given points are the kind's to draw (the base
  // draws nothing for them).
  virtual void DrawOutline(ui::DeviceContext& dc, IObjectInstance* object, IMovieViewSite* view, double time,
                           IPointList* points) = 0;

 protected:
  ~IShaper() = default;
};

// The edit interface: the document and object a shaper instance works for.
class IShaperEdit : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("4c8e1a07-d2f3-4b96-a5e1-0f7b3d92c6a8");

  virtual void SetHost(IMovieDocument* document, std::int16_t object_number) = 0;
  virtual void ClearHost() = 0;
  // A new editor (one reference) for an edit mode ("rotate", "stretch", "edit
  // path", "center point"; the kind's own tool for null, "default" and, for
  // most kinds, "modify"), or null for a name the kind has no editor for.
  virtual IEditor* CreateEditor(const char* edit_mode) = 0;

 protected:
  ~IShaperEdit() = default;
};

// The action envelope every shaper carries: the keyframed values of its objects.
class IActionEnvelope : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("9d27f5c4-1b83-4e0a-8c6f-a2e9d40b7153");

  // A new settings table for an object made from action parameters ("timeMode",
  // "time", "startTime", "endTime", "shaper" and the shaper's keys); one
  // reference for the caller.
  virtual ISettingsTable* BuildObjectSettings(ISettingsTable* parameters) = 0;
  // Converts the object's values to frame mode (0) or time mode (1); every
  // change goes through the recorder (may be null).
  virtual void ChangeTimeMode(IObjectInstance* object, std::int16_t mode, IUndoStep* recorder) = 0;
  // A new table (one reference) of the object's animated keys at the time,
  // or null when the object does not exist then.
  virtual ISettingsTable* GetSettingsAt(IObjectInstance* object, double time) = 0;
  // One setting at the time (one reference), or null.
  virtual ISettingValue* GetValueAt(const char* key, IObjectInstance* object, double time) = 0;
  // Stores an edited value into the start keyframe (which = 1), the end one
  // (2) or both (3: the current time lies between them); time is the current
  // time.
  virtual void SetKeyedValue(IObjectInstance* object, const char* key, ISettingValue* value, IUndoStep* recorder,
                             std::int16_t which, double time) = 0;
  // Reverses the object's animation.
  virtual void SwapKeyframes(IObjectInstance* object, IUndoStep* recorder) = 0;
  // Freezes the object at its state at the time.
  virtual void SetKeyframesToTime(IObjectInstance* object, double time, IUndoStep* recorder) = 0;
  // Makes the object go on over a next segment of the same length; the
  // caller moves the segment.
  virtual void ContinueKeyframes(IObjectInstance* object, IUndoStep* recorder) = 0;

 protected:
  ~IActionEnvelope() = default;
};

}  // namespace mosaro
