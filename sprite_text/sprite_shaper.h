#pragma once
// The "Sprite" kind: the frames of a movie file (the sprite, "spriteName")
// stamped along a path the user dragged. The object keeps the path with its
// capture times and pressures (sprite_frames.h has the time rules); a render
// stamps the trail's samples at t, each the sprite frame its loop type
// gives, transformed by the object's scale and rotations about the stamp's
// point, laid with its own pixels through "Color Ink" (or the current ink
// with "spriteUseCurrentInk") at the object's intensity, faded along the
// trail and by pen pressure.
//
// "points" holds two samples: the sprite's extent left and above its origin
// and right and below it; a stamp's top-left lies at its path point minus
// the first.
//
// The sprite movie is opened by name when first needed and kept by the
// shaper until it loses its host. Opening goes through the loader the
// program installs (SetSpriteLoader: the messages, a new choice, the
// "Rectangle" tool when nothing loads); without one the file is opened
// quietly. A name that is no regular file, a movie without an image channel
// and a movie of no frames do not load.

#include <cstdint>
#include <functional>
#include <string>

#include "core/com_ptr.h"
#include "core/interfaces/movie_file.h"
#include "shapers/shaper.h"

namespace mosaro {

class ISettingsTable;

// Opens the sprite movie of the name into *movie (one reference); false when
// it does not load. The program's loader may ask the user for another file.
using SpriteLoader = std::function<bool(const std::string& name, ComPtr<IMovieLayer>* movie)>;
// Installs the loader (null: the quiet open); returns the previous one.
SpriteLoader SetSpriteLoader(SpriteLoader loader);
bool LoadSpriteMovie(const std::string& name, ComPtr<IMovieLayer>* movie);
// The quiet open: a regular file, opened as "AVIVideo" through the movie
// model's factory, with an image channel and at least one frame.
bool OpenSpriteFile(const std::string& name, ComPtr<IMovieLayer>* movie);
// The movie's frames: its length over its frame duration, rounded.
std::int32_t SpriteFrameCount(IMovieLayer* movie);
// The frame's picture (image and alpha), or null.
ComPtr<IPict> SpriteFramePicture(IMovieLayer* movie, std::int32_t frame);

// Whether a "spriteTool" record's name is the name (compared exactly).
bool IsSameSpriteName(const std::string& a, const std::string& b);

class CSpriteShaper final : public CShaper {
 public:
  CSpriteShaper() : CShaper(EnvelopeKind::kKeepsPath) {}

  // IShaper
  IStroke* Render(IPict* picture, IObjectInstance* object, double t) override;
  // The union of the sprite's rectangle transformed at every sample of the
  // path; null outside the object's time or without "points".
  IExtent* GetExtent(IObjectInstance* object, double t) override;
  // The four corners of the rectangle "points" spans about the origin.
  IPointList* GetPointsAt(IObjectInstance* object, double t) override;
  // The visible stamps' path and the sprite rectangle where the object stands.
  void DrawOutline(ui::DeviceContext& dc, IObjectInstance* object, IMovieViewSite* view, double t,
                   IPointList* points) override;
  RealPoint ProgressAlongPath(IObjectInstance* object, double t, IPointList* path) override;

  // IShaperEdit
  void ClearHost() override;
  // No name or "default": the sprite tool; other names go to the base.
  IEditor* CreateEditor(const char* edit_mode) override;

  // IShaperInfo
  const char* GetKindName() override { return "Sprite"; }
  IUnknown* CreateInstance() override;
  IStringList* GetAnimatedKeys() override;
  IStringList* GetFixedKeys() override;
  IStringList* GetEnvironmentKeys() override;
  IStringList* GetGeometryKeys() override;
  IStringList* GetEditKeys() override;

  // IActionHandler: a settings change meant for the environment
  // ("spriteSetInEnvironment") is left to it.
  ActionStatus ExecuteAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) override;
  // Duplicate (16) of a single stamp placed by a click: the next first
  // frame, the next movie frame and the document's "spriteTool" record.
  ActionStatus DispatchAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) override;

  // The sprite movie of the object's "spriteName", loaded on first use.
  IMovieLayer* SpriteMovieOf(ISettingsTable* settings);

 private:
  ActionStatus SpecialRender(IAction* action, IUndoStep* recorder);

  ComPtr<IMovieLayer> movie_;
  std::string movie_name_;
};

// The kind's factory (one reference, as IUnknown).
IUnknown* CreateSpriteShaper();
// The sprite tool (sprite_editor.h; one reference); none without windows.
IEditor* MakeSpriteTool(IShaper* shaper);

}  // namespace mosaro
