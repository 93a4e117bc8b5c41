#pragma once
// The selection tools' shapers: "Marquee Selection", "Lasso Selection",
// "Wand Selection" and "Separator Selection", one line of descent from
// CShaper (the lasso on the marquee, the wand on the lasso, the separator on
// the wand). They draw nothing and have no geometry of their own: a
// create-object action (2) carries the gesture in "points" and the combine
// mode in "addSubRep", and the shaper hands it to BuildSelectionMask with the
// kind's key prefix. Float (17), duplicate (16), delete (3) and erase (18)
// go to the floating-selection helper; every other action is not handled.
// A shaper run without a host works for the action's target document.
//
// Key lists for prefix P: no animated keys; fixed keys "points",
// "selectionAddSubRep" and P + "Slip", "Jump", "SlipTolerance", "HueAlphaRGB",
// "FeatherEdgeAmount"; environment keys the same without "points"; geometry
// and edit keys "points".
//
// The fill kinds derive from the marquee and draw their objects as floating
// selections (DrawsAsFloater): each drawing call then goes to a temporary
// floating-selection shaper working for this shaper's host.

#include "shapers/shaper.h"

namespace mosaro {

class CMarqueeShaper : public CShaper {
 public:
  const char* GetKindName() override { return "Marquee Selection"; }
  IUnknown* CreateInstance() override;
  // The settings' prefix of the kind.
  virtual const char* GetKeyPrefix() { return "marquee"; }

  IStringList* GetAnimatedKeys() override;
  IStringList* GetFixedKeys() override;
  IStringList* GetEnvironmentKeys() override;
  IStringList* GetGeometryKeys() override;
  IStringList* GetEditKeys() override { return GetGeometryKeys(); }

  // A selection has nothing to draw: Render succeeds without a stroke, the
  // extent is empty, no outline is drawn and an object has no points of its
  // own; GetTransformedPoints answers the given list itself (one reference
  // added), else GetPointsAt, and MapPoints is the base's. A kind that
  // DrawsAsFloater answers each of them as a floating selection.
  IStroke* Render(IPict* picture, IObjectInstance* object, double t) override;
  IExtent* GetExtent(IObjectInstance* object, double t) override;
  void DrawOutline(ui::DeviceContext& dc, IObjectInstance* object, IMovieViewSite* view, double t,
                   IPointList* points) override;
  IPointList* GetPointsAt(IObjectInstance* object, double t) override;
  IPointList* GetTransformedPoints(IObjectInstance* object, double t, IPointList* points) override;
  IPointList* MapPoints(IObjectInstance* object, double t, IPointList* points, RealPoint scale, double x_rotation,
                        double y_rotation, double z_rotation) override;
  // The kind's tool for "default" or no name; other edit modes have none.
  IEditor* CreateEditor(const char* edit_mode) override;

  // 2 builds the selection; anything else is not handled.
  ActionStatus HandleAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  ActionStatus ExecuteAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) override;
  // BuildSelectionMask with the kind's prefix on the selection layer.
  ActionStatus BuildWithPrefix(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);

 protected:
  // The kind's selection tool.
  virtual IEditor* CreateDefaultEditor();
  // Whether the kind's objects draw as floating selections.
  virtual bool DrawsAsFloater() const { return false; }
  // The host document, or, for a shaper the document runs without one (the
  // current tool's shaper that Delete and the other selection commands
  // reach), the action's target.
  IMovieDocument* DocumentFor(IAction* action) const;
};

class CLassoShaper : public CMarqueeShaper {
 public:
  const char* GetKindName() override { return "Lasso Selection"; }
  IUnknown* CreateInstance() override;
  const char* GetKeyPrefix() override { return "lasso"; }

 protected:
  IEditor* CreateDefaultEditor() override;
};

class CWandShaper : public CLassoShaper {
 public:
  const char* GetKindName() override { return "Wand Selection"; }
  IUnknown* CreateInstance() override;
  const char* GetKeyPrefix() override { return "wand"; }

 protected:
  IEditor* CreateDefaultEditor() override;
};

// The wand's tool with the separator's settings.
class CSeparatorShaper : public CWandShaper {
 public:
  const char* GetKindName() override { return "Separator Selection"; }
  IUnknown* CreateInstance() override;
  const char* GetKeyPrefix() override { return "separator"; }
};

IUnknown* CreateMarqueeShaper();
IUnknown* CreateLassoShaper();
IUnknown* CreateWandShaper();
IUnknown* CreateSeparatorShaper();

}  // namespace mosaro
