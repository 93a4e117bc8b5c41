#pragma once
// The shaper bases of the vector shapes.
//
// CGeomShaper keeps a shape's record in the action's settings: "points" (the
// outline's vertices or control points relative to the centre), the
// keyframed scale and rotations and the motion "path". It evaluates the
// transformed outline at a time, renders the kind's mask through the current
// ink, and routes edit modes: no name, "default" and "modify" give the
// kind's own tool, other names the base's.
//
// CTimedGeomShaper is the base of the open shapes (line, polyline, open
// curve): the current brush tip stroked along the outline, the extent grown
// by the tip. CClosedPathShaper is the base of the closed shapes: filled as
// a polygon or, by the kind's paint style, stroked along the closed outline;
// only the stroked extent has the brush margin.

#include <cstdint>
#include <initializer_list>

#include "core/com_ptr.h"
#include "core/int_rect.h"
#include "core/interfaces/brush_tip.h"
#include "shapers/shaper.h"

namespace mosaro {

class CGeomShaper : public CShaper {
 public:
  // The base key lists of every vector shape.
  enum class KeySet { kAnimated, kFixed, kEnvironment, kGeometry };

  IStroke* Render(IPict* picture, IObjectInstance* object, double t) override;
  // With points: the base's mapping; otherwise the kind's outline at t.
  IPointList* GetTransformedPoints(IObjectInstance* object, double t, IPointList* points) override;
  IEditor* CreateEditor(const char* edit_mode) override;

  IStringList* GetAnimatedKeys() override;
  IStringList* GetFixedKeys() override;
  IStringList* GetEnvironmentKeys() override;
  IStringList* GetGeometryKeys() override;
  IStringList* GetEditKeys() override;

  // The outline in image coordinates: a copy of the record's "points" scaled,
  // rotated and placed on the motion path at t. Curves sample it.
  virtual CPointListPtr TransformPoints(ISettingsTable* record, double t, IObjectInstance* object);
  // False when t lies within 1e-10 of start or end; else whether it is
  // before start or after end.
  static bool IsOutsideTime(double t, double start, double end);
  static ComPtr<IBrushTip> GetBrushTip();
  // The transformed outline as integer positions one pixel apart; bounds
  // gets its tip bounds. Closed shapes include the closing side.
  virtual CPointListPtr GetOutlinePath(ISettingsTable* record, IBrushTip& tip, IntRect* bounds, double t,
                                       IObjectInstance* object);
  // A mask of the tip stamped along the outline path, of the tip bounds'
  // size; null when the outline cannot be drawn.
  ComPtr<IPict> RenderStampedOutline(ISettingsTable* record, double t, IntRect* bounds, IObjectInstance* object);

 protected:
  // The kind's mask at t over the shape's bounds (set whole in *bounds)
  // clipped to area; null when there is nothing to draw.
  virtual ComPtr<IPict> RenderShapeMask(ISettingsTable* record, double t, IObjectInstance* object,
                                        const IntRect& area, IntRect* bounds) = 0;
  // The kind's drawing tool; none until the kind has one.
  virtual IEditor* CreateDefaultEditor() { return nullptr; }
  // A settings change of "points" spreads over both keyframes when the edit
  // scope asks for it; everything else goes on to the stroke helper.
  ActionStatus DispatchAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) override;

  // The extent at t of a shape whose bounds are the outline's point bounds,
  // grown by the tip when with_tip: null outside the object's time, empty
  // for an outline that cannot be drawn; cached for one time.
  IExtent* OutlineExtent(IObjectInstance* object, double t, bool with_tip);
  // A kind's list: the base set, then the kind's own keys.
  static IStringList* KindKeyList(ComPtr<IStringList>& holder, KeySet base, std::initializer_list<const char*> more);
};

class CTimedGeomShaper : public CGeomShaper {
 public:
  IExtent* GetExtent(IObjectInstance* object, double t) override;
  bool UsesBrush(IObjectInstance*) override { return true; }

 protected:
  ComPtr<IPict> RenderShapeMask(ISettingsTable* record, double t, IObjectInstance* object, const IntRect& area,
                                IntRect* bounds) override;
};

class CClosedPathShaper : public CGeomShaper {
 public:
  IExtent* GetExtent(IObjectInstance* object, double t) override;
  bool UsesBrush(IObjectInstance* object) override;
  CPointListPtr GetOutlinePath(ISettingsTable* record, IBrushTip& tip, IntRect* bounds, double t,
                               IObjectInstance* object) override;
  IStringList* GetFixedKeys() override;
  IStringList* GetEnvironmentKeys() override;

  // Whether the object (its stored settings) is drawn filled: the kind's
  // paint style, 0 meaning outlined. The base draws outlines.
  virtual bool IsFilled(ISettingsTable*) { return false; }

 protected:
  ComPtr<IPict> RenderShapeMask(ISettingsTable* record, double t, IObjectInstance* object, const IntRect& area,
                                IntRect* bounds) override;
  // The outline mode the stroked outline is drawn in.
  virtual std::int32_t OutlineMode() const;
};

}  // namespace mosaro
