#pragma once
// The ink contract, version 1 (see plugin_abi.h for the rules of the boundary).
//
// An ink class registers under the category kInkCategory. The program makes
// each ink component as an aggregated part of its own host object, whose
// controlling unknown answers IPluginSite: the component reaches the program
// only through that site. Settings tables and string lists cross as opaque
// IUnknown pointers that the plug-in hands back to the site; values cross in
// their raw forms (PluginValueType).
//
// Pixels cross as plain row views. Colour pixels are premultiplied RGBA, one
// byte a channel in the order red, green, blue, alpha (0 transparent, 255
// opaque; a colour channel never exceeds alpha). Coverage pixels are one byte
// (0 none, 255 full), or four bytes of which the alpha byte is the coverage.

#include <cstddef>
#include <cstdint>

#include "core/interfaces/unknown.h"

namespace mosaro {

// The category with which an ink class is registered.
inline constexpr Guid kInkCategory = Guid::FromText("81a7f563-3db9-101b-8e02-fdfdfdfdfdfd");

// Raw value forms of the site's entry operations; data points at:
enum PluginValueType : std::int16_t {
  kPluginShort = 0,   // std::int16_t
  kPluginDouble = 1,  // double
  kPluginText = 2,    // zero-terminated text (for reading: a char buffer)
  kPluginRgb = 3,     // three bytes red, green, blue
  kPluginRgba = 4,    // four bytes red, green, blue, alpha
  kPluginTable = 5,   // for reading: an IUnknown* that receives the table with one reference
  kPluginBlock = 8,   // std::uint16_t length followed by that many bytes
};

// A rectangle of pixel rows: Row(y) for y in [0, height) addresses width pixels
// of bytes_per_pixel bytes each. data is null for an absent picture.
struct PixelRows {
  std::uint8_t* data = nullptr;
  std::ptrdiff_t stride = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t bytes_per_pixel = 0;

  std::uint8_t* Row(std::int32_t y) const { return data + y * stride; }
  explicit operator bool() const { return data != nullptr; }
};

// One application of an ink. All views have the target's width and height and
// address the same pixels of the stroke: target (RGBA, painted in place);
// source (RGBA, the frame as it was before the stroke, or absent); mask (the
// stroke's coverage, 1 or 4 bytes a pixel); mask_frame (the document's mask,
// 1 byte a pixel, or absent: 0 protects a pixel, 255 leaves it open).
// flag is 1, or kInkApplyPicture when the four-byte mask is a picture to be
// laid with its own colours (a sprite's stamp): "Color Ink" lays its pixels,
// the other inks take its alpha as the coverage.
inline constexpr std::int16_t kInkApplyPicture = 2;
struct InkApplyArgs {
  PixelRows target;
  PixelRows source;
  PixelRows mask;
  PixelRows mask_frame;
  std::int16_t flag = 1;
};

// What GetInfo fills; each code sets the fields it names.
struct PluginInkInfo {
  const char* text = nullptr;  // codes 0 and 1: the ink's name and description, owned by the ink
  std::int32_t value = 0;      // codes 2 (text id), 3 (uses the current colour), 4, 5: a flag or id
  std::int16_t minimum = 0;    // code 6: the intensity range and its display scale,
  std::int16_t maximum = 0;    // in percent per intensity unit
  float scale = 0.0f;
};

// A text buffer the program fills (zero-terminated; E_INVALIDARG when the text
// does not fit).
struct PluginTextBuffer {
  char* text = nullptr;
  std::size_t size = 0;
};

// What MovieService code 4 fills.
struct PluginMovieInfo {
  std::int16_t info = 0;  // the bit count of the movie's image frames
  double length = 0;      // seconds
  std::int16_t width = 0;
  std::int16_t height = 0;
};

// One key and raw value for SetInkSettingsV.
struct PluginEntry {
  const char* key = nullptr;
  std::int16_t type = kPluginShort;
  const void* data = nullptr;
};

// The program's side of an ink component: the controlling unknown of the part.
class IPluginSite : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("3e216a20-a30c-101b-8e02-fdfdfdfdfdfd");
  // The "inkSettings" table of the action being run, else the environment's;
  // *out gets it with one reference, or null.
  virtual HRESULT GetInkSettings(IUnknown** out) noexcept = 0;
  // Remembers the settings of the action being run (no reference) and its "time".
  virtual HRESULT SetActionSettings(IUnknown* table) noexcept = 0;
  // Stores each entry in the current ink settings and runs that as a change of
  // settings (logged, undoable); answers the change's status.
  virtual HRESULT SetInkSettingsV(std::int32_t count, const PluginEntry* entries) noexcept = 0;
  // The same with parallel arrays.
  virtual HRESULT SetInkSettingsArrays(std::int32_t count, const char* const* keys, const std::int16_t* types,
                                       const void* const* data) noexcept = 0;
  // Stores a raw value under key in table (no undo).
  virtual HRESULT SetEntry(IUnknown* table, const char* key, std::int16_t type, const void* data) noexcept = 0;
  // Reads the value under key of table in the raw form type into out (size
  // bytes); S_FALSE when table holds no such key, E_INVALIDARG when the value
  // has another type or does not fit.
  virtual HRESULT GetEntry(IUnknown* table, const char* key, std::int16_t type, void* out,
                           std::size_t size) noexcept = 0;
  // Adds each text of a null-terminated array to a string list.
  virtual HRESULT AddStrings(IUnknown* list, const char* const* texts) noexcept = 0;
  // The program's current value of a name in the raw form type, as GetEntry.
  virtual HRESULT GetVariable(const char* name, std::int16_t type, void* out, std::size_t size) noexcept = 0;
  // Makes window (the QWidget* of an ink's page) the program's ink properties
  // window and shows it where that window was last, activated or not.
  virtual HRESULT ShowPluginWindow(void* window, std::int16_t activate) noexcept = 0;
  // The program remembers where the ink properties window is, destroys it and
  // forgets it.
  virtual HRESULT ClosePluginWindow() noexcept = 0;
  // Services of the program's windows, by code (points are two std::int32_t,
  // screen coordinates); an unknown code answers S_FALSE:
  // 0 p1 text, p2 std::int16_t full-width flag: the text becomes the status
  //   bar's prompt; *result 1.
  // 1 p1 point, p2 four colour bytes out: the colour under the point; *result
  //   1 when it is a movie image's, 0 when read from the screen (alpha 255).
  // 2 p1 point, p2 image point out, p3 std::int32_t frame index out, p4 void*
  //   view window out, p5 PluginTextBuffer for its document's path: the movie
  //   view under the point; *result 1, or 0 when there is none.
  // 3 p1, p2 four colour bytes, p3 std::int16_t gradient type: one change of
  //   "gradientLeft", "gradientRight" and "gradientType", aimed as ink setting
  //   changes are; *result 1.
  // 4 p1 double time, p2 IUnknown* out: the active movie's selection frame
  //   picture at that time (one reference), or S_FALSE.
  // 5 p1 void* out: the main window.
  virtual HRESULT Service(std::int16_t code, void* p1, void* p2, void* p3, void* p4, void* p5,
                          std::int32_t* result) noexcept = 0;
  // Movie files: 0 releases object (a layer) and 2 adds a reference to it; 1
  // opens the movie file whose path is object (a text) as a video layer into
  // *out (IUnknown*, one reference); 3 stores in *out (IUnknown*) the layer's
  // picture of image and alpha at time n x its frame duration; 4 fills the
  // PluginMovieInfo at out. Another code does nothing.
  virtual HRESULT MovieService(std::int16_t code, void* object, void* out, std::int16_t n) noexcept = 0;

 protected:
  ~IPluginSite() = default;
};

// The ink component's interface.
class IPluginInk : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("02ee78c0-a303-101b-8e02-fdfdfdfdfdfd");
  // Called once after creation with the set-up data given at registration.
  virtual HRESULT Initialize(std::int16_t mode, std::uint16_t size, const void* data) noexcept = 0;
  // Fills table (through the site's SetEntry) with the ink's settings and defaults.
  virtual HRESULT GetDefaults(IUnknown* table) noexcept = 0;
  // Fills list (through the site's AddStrings) with the keys of the ink's own settings.
  virtual HRESULT GetKeyList(IUnknown* list) noexcept = 0;
  // Fills list with the keys of the program's settings the ink reads.
  virtual HRESULT GetSecondKeyList(IUnknown* list) noexcept = 0;
  // Paints args.target with the settings last given to SetSettings.
  virtual HRESULT Apply(const InkApplyArgs& args) noexcept = 0;
  // The settings of the next Apply (the tool's settings at the render time).
  virtual HRESULT SetSettings(IUnknown* table) noexcept = 0;
  // The ink has just become the current ink / is about to be left.
  virtual HRESULT Activate() noexcept = 0;
  virtual HRESULT Deactivate() noexcept = 0;
  // Non-zero when the ink answers code and has filled *out.
  virtual std::int32_t GetInfo(std::int16_t code, PluginInkInfo* out) noexcept = 0;

 protected:
  ~IPluginInk() = default;
};

// The ink's window of settings, asked of an ink instance by the program.
class IPluginPropertyPage : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("81a7f560-3db9-101b-8e02-fdfdfdfdfdfd");
  // Creates the page as a widget under parent (a QWidget*) and hands it to
  // the site's ShowPluginWindow with activate.
  virtual HRESULT ShowPage(void* parent, std::int16_t activate) noexcept = 0;
  // Closes the page through the site's ClosePluginWindow.
  virtual HRESULT ClosePage() noexcept = 0;
  // Brings the page's controls up to date with the current settings.
  virtual HRESULT RefreshPage() noexcept = 0;

 protected:
  ~IPluginPropertyPage() = default;
};

}  // namespace mosaro
