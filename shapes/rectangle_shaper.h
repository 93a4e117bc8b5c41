#pragma once
// "Rectangle": four corners (min x, min y), (max x, min y), (max x, max y),
// (min x, max y) relative to the centre, placed by the object transform and
// painted through the current ink, filled or, with "rectangleOutlineMode"
// non-zero, as the closed outline stroked with the brush tip (the extent then
// grows by the tip).

#include "shapers/shaper.h"

namespace mosaro {

class CRectangleShaper : public CShaper {
 public:
  const char* GetKindName() override { return "Rectangle"; }
  IUnknown* CreateInstance() override;
  IStringList* GetAnimatedKeys() override;
  IStringList* GetFixedKeys() override;
  IStringList* GetEnvironmentKeys() override;
  IStringList* GetGeometryKeys() override;
  IStringList* GetEditKeys() override { return GetGeometryKeys(); }

  IStroke* Render(IPict* picture, IObjectInstance* object, double t) override;
  // The base's extent; empty for corners that cannot be drawn.
  IExtent* GetExtent(IObjectInstance* object, double t) override;
  bool UsesBrush(IObjectInstance* object) override;
  IEditor* CreateEditor(const char* edit_mode) override;
  // Each corner moves by its change; the result is the rectangle of corners
  // 0 and 2, kept at least 1.0 wide and high.
  CPointListPtr OffsetKindPoints(const IPointList& base, const IPointList& from, const IPointList& to) override;

 protected:
  // The rectangle tool (shapes/shape_editors.h).
  virtual IEditor* CreateDefaultEditor();
  ActionStatus DispatchAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) override;
};

IUnknown* CreateRectangleShaper();

}  // namespace mosaro
