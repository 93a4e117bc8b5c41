#pragma once
// Inks: the registered inks, the ink instances tools paint with, and the
// registry that knows every ink by name.
//
// An ink is registered once (IInk, the prototype) and handed out as fresh
// instances (IInkInstance): the host's current ink and CreateInk both make a
// new instance, owned by the caller. The instance interface is what the
// program's tools call "the ink": settings, activation, information.

#include <cstdint>
#include <string>

#include "core/interfaces/unknown.h"

namespace mosaro {

class IPict;
class ISettingsTable;
class IStringList;

// What GetInfo fills; each code sets the fields it names. Codes: 0 the ink's
// name and 1 its description (text, owned by the ink); 2 the id of a description text; 3
// whether the ink uses the current colour; 4 non-zero when a painted frame
// must not be kept as the live result at the end of a stroke; 5 non-zero for
// per-frame rectangle notices; 6 the intensity range and its display scale
// in percent per intensity unit (callers assume 0, 255 and 100/255 when the
// ink does not answer).
struct InkInfo {
  const char* text = nullptr;
  std::int32_t value = 0;
  std::int16_t minimum = 0;
  std::int16_t maximum = 0;
  float scale = 0.0f;
};

class IInkInstance : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("81a7f562-3db9-101b-8e02-fdfdfdfdfdfd");

  // Paints the stroke into target (a colour picture) over the rectangle of
  // width x height at (x, y), with the settings last given. Each other
  // picture is read at its own point for the rectangle's top-left: source
  // (the frame from before the stroke, colour, or null); mask (the stroke's
  // coverage, one byte a pixel or a colour picture's alpha); mask_frame (the
  // document's mask, one byte a pixel, or null). The rectangle is clipped to
  // every picture given. flag is 1, or 2 when the four-byte mask is a
  // picture to be laid with its own colours (kInkApplyPicture).
  virtual HRESULT Apply(IPict* target, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                        IPict* source, std::int32_t source_x, std::int32_t source_y, IPict* mask,
                        std::int32_t mask_x, std::int32_t mask_y, IPict* mask_frame, std::int32_t frame_x,
                        std::int32_t frame_y, std::int16_t flag) = 0;

  // The settings of the next application: the tool's settings evaluated at
  // the render time, with "time" set to that time; null clears them.
  virtual HRESULT SetSettings(ISettingsTable* settings) = 0;
  // Called on an instance of the newly current ink right after the "ink"
  // setting changed, and on an instance of the old one right before.
  virtual HRESULT Activate() = 0;
  virtual HRESULT Deactivate() = 0;
  // Non-zero when the ink answers code and has filled *out.
  virtual std::int32_t GetInfo(std::int16_t code, InkInfo* out) = 0;

 protected:
  ~IInkInstance() = default;
};

// A registered ink.
class IInk : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("81a7f561-3db9-101b-8e02-fdfdfdfdfdfd");

  virtual const std::string& GetName() = 0;
  // A new instance of the ink (one reference for the caller); failures of the
  // ink's component are raised.
  virtual IInkInstance* Clone() = 0;

 protected:
  ~IInk() = default;
};

class IInkRegistry : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("81a7f563-3db9-101b-8e02-fdfdfdfdfdfd");

  // Releases every ink and forgets every name and second key.
  virtual void RemoveAll() = 0;
  // Stores ink (AddRef'd) under name, releasing an ink stored there before (a
  // replaced name keeps its place), and the name under second_key.
  virtual void Register(const std::string& name, const std::string& second_key, IInk* ink) = 0;
  // A new instance of the named ink (one reference for the caller), or null
  // when no ink has that name.
  virtual IInkInstance* CreateInk(const std::string& name) = 0;
  // The ink name stored under a second key, or null; owned by the registry.
  virtual const std::string* GetNameForKey(const std::string& second_key) = 0;
  // The description a new instance of the named ink gives (information code
  // 1); empty when it gives none.
  virtual std::string GetInkText(const std::string& name) = 0;
  // The registered ink (no reference added), or null.
  virtual IInk* FindInk(const std::string& name) = 0;
  // New lists (one reference for the caller) of every ink name, in the order
  // of registration, and of every second key.
  virtual IStringList* GetInkNames() = 0;
  virtual IStringList* GetSecondKeys() = 0;

 protected:
  ~IInkRegistry() = default;
};

}  // namespace mosaro
