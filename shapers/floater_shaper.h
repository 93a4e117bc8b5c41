#pragma once
// The "Floating Selection" kind: a picture (or a short movie) lifted off the
// frame or pasted, kept by the editing engine as its floating layer, placed
// in time and space by an ordinary drawn object. At a time t the shaper picks
// the floating movie's frame for t, transforms it with the object's scale,
// rotations and position on its path through the stroke renderer's
// perspective image, and lays the result onto the target through the current
// ink: a colour frame as a picture with its own colours ("Color Ink" lays its
// pixels, the other inks take its alpha as the coverage), a matte (a fill's
// mask) as the coverage.
//
// Keys of its own: "floaterFirstFrame" (the frame shown at the start of the
// segment), "floaterLoopType" (0 loop, 1 ping-pong, 2 stretch, 3 stop: how
// the floating movie fills the segment) and "floaterXRefOffset",
// "floaterYRefOffset" (the point of the picture, from its top-left, that
// sits on the motion path). "floaterName" and "previousShaper" only travel
// with the object.
//
// Without a floating layer, or with one whose frame duration is not
// positive, nothing is drawn and the object has no points and no extent.

#include <cstdint>

#include "shapers/shaper.h"

namespace mosaro {

class IEditor;

// The index of the floating movie's frame shown k frames into a segment of
// n frames, for a movie whose last frame is last. first is held to 0..last
// (and last to at least 0) before the frame is chosen; a segment of fewer
// than one frame counts one. frame_mode shows first at every time.
//   loop       (first + k) mod (last + 1): wraps to frame 0
//   ping-pong  period 2 (last - first) + 1: first, .., last, .., first, first, ..
//   stretch    first + (last - first + 1) k / n, truncated
//   stop       first + k, held at last
std::int32_t FloaterFrameIndex(std::int32_t first, std::int32_t last, std::int16_t loop_type, bool frame_mode,
                               std::int32_t k, std::int32_t n);

class CFloaterShaper final : public CShaper {
 public:
  const char* GetKindName() override { return "Floating Selection"; }
  IUnknown* CreateInstance() override;
  IStringList* GetAnimatedKeys() override;
  IStringList* GetFixedKeys() override;
  IStringList* GetEnvironmentKeys() override;
  IStringList* GetGeometryKeys() override;
  IStringList* GetEditKeys() override;

  // The frame for t, transformed and laid through the current ink onto the
  // picture, or onto a picture of its own (the size of the transformed frame,
  // cleared) without one. Null outside the object's time, without a floating
  // layer or frame, or when the transformed frame would be too large.
  IStroke* Render(IPict* picture, IObjectInstance* object, double t) override;
  // The floating picture's rectangle about the reference point (t unused);
  // an empty list without a floating layer.
  IPointList* GetPointsAt(IObjectInstance* object, double t) override;
  // The integer bounds of the transformed rectangle, without the extent cache
  // and without a brush margin; null outside the object's time or without a
  // floating layer.
  IExtent* GetExtent(IObjectInstance* object, double t) override;
  // Null and "default": the floater editor; other names go to the base.
  IEditor* CreateEditor(const char* edit_mode) override;

  // The floating layer's frame that Render shows at t (FloaterFrameIndex
  // over the engine's frame numbers), or -1 without a usable floating layer.
  std::int32_t FrameAt(IObjectInstance* object, double t) const;
};

// The kind's factory (one reference, the IShaper interface as IUnknown).
IUnknown* CreateFloaterShaper();

// The floater's editor; made by CreateEditor.
IEditor* CreateFloaterEditor();

}  // namespace mosaro
