#pragma once
// The vector shape kinds on the geometric bases, and a factory for each:
// a new shaper of the kind (one reference) as its main interface, for the
// program's kind table.
//
// Open, stroked with the brush: "LineSegment" (two samples, the end dragged
// last first), "Polyline", "HermiteCurve". Closed, filled or stroked by the
// kind's paint style (0 stroked): "Polygon", "HermiteClosedCurve",
// "Ellipse", "RegularPolygon", "Star". The curves draw the tension,
// continuity and bias spline through their control points, 16 samples a
// segment, each parameter being the record's 16-bit key times 0.2.

#include "core/interfaces/unknown.h"
#include "shapes/geom_shaper.h"

namespace mosaro {

class CLineSegmentShaper : public CTimedGeomShaper {
 public:
  const char* GetKindName() override { return "LineSegment"; }
  IUnknown* CreateInstance() override;
  IEditor* CreateDefaultEditor() override;
  // Each end moves by its change; ends that meet on one x (else one y) are
  // set 1.0 apart there, so a line never collapses.
  CPointListPtr OffsetKindPoints(const IPointList& base, const IPointList& from, const IPointList& to) override;
};

class CPolylineShaper : public CTimedGeomShaper {
 public:
  const char* GetKindName() override { return "Polyline"; }
  IUnknown* CreateInstance() override;
  IEditor* CreateDefaultEditor() override;
};

class CHermiteCurveShaper : public CPolylineShaper {
 public:
  const char* GetKindName() override { return "HermiteCurve"; }
  IEditor* CreateDefaultEditor() override;
  IUnknown* CreateInstance() override;
  IStringList* GetAnimatedKeys() override;
  IStringList* GetEnvironmentKeys() override;
  IStringList* GetGeometryKeys() override;
  IStringList* GetEditKeys() override { return GetGeometryKeys(); }
  CPointListPtr TransformPoints(ISettingsTable* record, double t, IObjectInstance* object) override;
};

class CPolygonShaper : public CClosedPathShaper {
 public:
  const char* GetKindName() override { return "Polygon"; }
  IUnknown* CreateInstance() override;
  IEditor* CreateDefaultEditor() override;
  IStringList* GetFixedKeys() override;
  IStringList* GetEnvironmentKeys() override;
  bool IsFilled(ISettingsTable* settings) override;
};

class CHermiteClosedCurveShaper : public CPolygonShaper {
 public:
  const char* GetKindName() override { return "HermiteClosedCurve"; }
  IEditor* CreateDefaultEditor() override;
  IUnknown* CreateInstance() override;
  IStringList* GetAnimatedKeys() override;
  IStringList* GetFixedKeys() override;
  IStringList* GetEnvironmentKeys() override;
  IStringList* GetGeometryKeys() override;
  IStringList* GetEditKeys() override { return GetGeometryKeys(); }
  bool IsFilled(ISettingsTable* settings) override;
  CPointListPtr TransformPoints(ISettingsTable* record, double t, IObjectInstance* object) override;
};

class CEllipseShaper : public CClosedPathShaper {
 public:
  IEditor* CreateDefaultEditor() override;
  const char* GetKindName() override { return "Ellipse"; }
  IUnknown* CreateInstance() override;
  IStringList* GetFixedKeys() override;
  IStringList* GetEnvironmentKeys() override;
  bool IsFilled(ISettingsTable* settings) override;

 protected:
  // The stroked ellipse has round ends where the closing side meets.
  std::int32_t OutlineMode() const override;
};

class CRegularPolygonShaper : public CClosedPathShaper {
 public:
  IEditor* CreateDefaultEditor() override;
  const char* GetKindName() override { return "RegularPolygon"; }
  IUnknown* CreateInstance() override;
  IStringList* GetFixedKeys() override;
  IStringList* GetEnvironmentKeys() override;
  bool IsFilled(ISettingsTable* settings) override;
};

class CStarShaper : public CClosedPathShaper {
 public:
  IEditor* CreateDefaultEditor() override;
  const char* GetKindName() override { return "Star"; }
  IUnknown* CreateInstance() override;
  IStringList* GetFixedKeys() override;
  IStringList* GetEnvironmentKeys() override;
  bool IsFilled(ISettingsTable* settings) override;
};

IUnknown* CreateLineSegmentShaper();
IUnknown* CreatePolylineShaper();
IUnknown* CreateHermiteCurveShaper();
IUnknown* CreatePolygonShaper();
IUnknown* CreateHermiteClosedCurveShaper();
IUnknown* CreateEllipseShaper();
IUnknown* CreateRegularPolygonShaper();
IUnknown* CreateStarShaper();

}  // namespace mosaro
