#pragma once
// What the object model, the actions, the movie model and the application use
// of a drawing tool ("shaper"). The shaper framework implements these.

#include <cstdint>

#include "core/interfaces/unknown.h"

namespace mosaro {

class IExtent;
class IMovieDocument;
class IObjectInstance;
class IPict;
class ISettingsTable;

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

 protected:
  ~IShaperInfo() = default;
};

// What a render answers: the part of the drawing still to be shown.
class IStroke : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("e1a94c3b-6f27-4d85-92b0-c7d5e8a31f46");

  // Hands what the stroke still holds to the receiver; null drops it.
  virtual void Flush(IUnknown* receiver) = 0;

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

 protected:
  ~IShaper() = default;
};

// The edit interface: the document and object a shaper instance works for.
class IShaperEdit : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("4c8e1a07-d2f3-4b96-a5e1-0f7b3d92c6a8");

  virtual void SetHost(IMovieDocument* document, std::int16_t object_number) = 0;
  virtual void ClearHost() = 0;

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

 protected:
  ~IActionEnvelope() = default;
};

}  // namespace mosaro
