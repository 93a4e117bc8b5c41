#pragma once
// The per-document editing engine: frames, times, layers and the active
// object. Declared here with the operations the road of an action and the
// undo history use; the engine issues complete it.

#include <cstdint>

#include "core/interfaces/unknown.h"

namespace mosaro {

class IAviLayer;
class IKeyTrack;
class IMovieDocument;
class IObjectInstance;

class IEditEngine : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("d3407a80-27e5-101b-8f22-04021c007002");

  // The document given when the movie was attached (no reference added).
  virtual IMovieDocument* GetDocument() = 0;
  // The image layer (image and alpha channels; no reference added).
  virtual IAviLayer* GetImageLayer() = 0;
  // trunc(time / frame duration + 0.5), toward zero.
  virtual std::int32_t TimeToFrame(double time) = 0;
  // The object being edited, or null (no reference added).
  virtual IObjectInstance* GetActiveObject() = 0;
  // Its number, or 0.
  virtual std::int16_t GetActiveObjectNumber() = 0;
  // A new key track of where the active object is (one reference for the
  // caller), or null.
  virtual IKeyTrack* GetActiveObjectExtents() = 0;

 protected:
  ~IEditEngine() = default;
};

}  // namespace mosaro
