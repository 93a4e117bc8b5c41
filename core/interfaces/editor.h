#pragma once
// IEditor: the input protocol of an editor, the interactive tool that turns
// mouse, pen and key input in a movie view into a drawn object or a change
// of one. The movie view owns one current editor and calls it; the editor
// calls back through the view's IMovieViewSite.
//
// Points are canvas points (the view's client point plus its scroll
// position); pressure is 0..1; key flags are the window-message flags (1
// left button, 2 right button, 4 Shift, 8 Ctrl, 16 middle button).

#include <cstdint>

#include "core/int_rect.h"
#include "core/interfaces/unknown.h"
#include "core/real_point.h"

namespace mosaro {

class IMovieViewSite;

namespace ui {
class DeviceContext;
}

// The window-message key flags.
inline constexpr std::uint16_t kKeyLeftButton = 0x0001;
inline constexpr std::uint16_t kKeyRightButton = 0x0002;
inline constexpr std::uint16_t kKeyShift = 0x0004;
inline constexpr std::uint16_t kKeyControl = 0x0008;
inline constexpr std::uint16_t kKeyMiddleButton = 0x0010;

// The modifier bits the view reports to its editor.
inline constexpr std::uint16_t kModifierCtrl = 1;
inline constexpr std::uint16_t kModifierShift = 2;
inline constexpr std::uint16_t kModifierAlt = 4;

class IEditor : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("0b3c7f52-2d6e-4a89-b1f4-6c2e8a9d5f13");

  // Attaches the editor to a view; EndEdit detaches it (cancel 1 when the
  // view drops or replaces its editor).
  virtual void BeginEdit(IMovieViewSite* view) = 0;
  virtual void EndEdit(std::int16_t cancel) = 0;
  // The view's cursor request (window, hit-test code, mouse message) with
  // the cursor's canvas point; non-zero when the editor set the cursor.
  virtual std::int16_t OnSetCursor(void* window, std::int32_t hit_test, std::int32_t message, IntPoint point,
                                   double pressure) = 0;
  virtual void UpdateCursor(IntPoint point, bool captured) = 0;
  virtual void OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t double_click, double pressure) = 0;
  virtual void OnMouseMove(IntPoint point, std::uint16_t keys, double pressure) = 0;
  virtual void OnButtonUp(IntPoint point, std::uint16_t keys) = 0;
  // Non-zero when the key was handled.
  virtual std::int16_t OnKey(std::uint16_t key, bool shift, bool ctrl) = 0;
  virtual std::int16_t Reserved() = 0;
  // Draws the feedback into the view's prepared device context.
  virtual void Draw(ui::DeviceContext& dc) = 0;
  // A tick of the view's editor timer.
  virtual void OnTimer() = 0;
  virtual void SetModifierKeys(std::uint16_t modifiers) = 0;
  // Moves the active object by the delta in image pixels.
  virtual void MoveBy(const RealPoint& delta) = 0;

 protected:
  ~IEditor() = default;
};

}  // namespace mosaro
