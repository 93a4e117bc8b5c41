#pragma once
// The sprite tool. While the pointer hovers over a movie view the sprite's
// current frame follows it (centred on the pointer, drawn on the view only);
// leaving the view takes it away. A drag records the pointer as a path
// (every event, every "spriteSampleDistance" pixels or every
// "spriteSampleTime" milliseconds), stamping the sprite live at each sample;
// the release makes a sprite object of the path (action 2). Shift keeps the
// path open across releases (a pen-up between the strokes). A click places
// one image; with "spriteAdvanceFrames" further clicks place the next images
// one movie frame apart until a double click, Space or Enter ends the
// placement (or the segment is full); without it the one image is made at
// once, marked for the duplicate's special render. Escape or the right
// button drop a placement. Left and Right while idle step
// "spriteFirstFrame".
//
// With an active object the tool is the "edit path" mode instead
// (CSpriteToolProxy).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/com_ptr.h"
#include "core/interfaces/ink.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/point_list.h"
#include "core/settings_table.h"
#include "shapers/editor.h"
#include "sprite_text/sprite_frames.h"

namespace mosaro {

// The blue silhouette of a sprite frame: its shape (its alpha, opaque for a
// frame without) in pure blue, premultiplied.
ComPtr<IPict> BlueSilhouette(IPict* frame);

// The millisecond clock the sampling reads (a steady clock; tests give their
// own). Null restores the steady clock.
void SetSpriteClock(std::function<std::uint32_t()> clock);

class CSpriteEditor : public CEditor {
 public:
  enum Mode : std::int16_t { kIdle = 0, kPressed = 1, kDragging = 2, kPlacing = 3 };

  void BeginEdit(IMovieViewSite* view) override;
  void EndEdit(std::int16_t cancel) override;
  void UpdateCursor(IntPoint point, bool captured) override;
  void OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t double_click, double pressure) override;
  void OnMouseMove(IntPoint point, std::uint16_t keys, double pressure) override;
  void OnButtonUp(IntPoint point, std::uint16_t keys) override;
  std::int16_t OnKey(std::uint16_t key, bool shift, bool ctrl) override;
  void Draw(ui::DeviceContext& dc) override;
  // One sample: a pressure below -0.5 without Shift ends the path.
  void PointInput(RealPoint point, double pressure) override;

  Mode mode() const { return mode_; }
  const IPointList* Samples() const { return path_.get(); }
  bool HasPreview() const { return preview_shown_; }
  // The rectangle the hover preview covers (image pixels).
  IntRect PreviewRect() const { return preview_rect_; }
  // The pending hover preview goes (the pointer left the view).
  void DropPreview();
  // Where the last single stamp's silhouette shows (empty: none).
  IntRect BlueLastRect() const;

 private:
  bool LoadSprite(bool ask);
  void ReadSettings();
  void ShowPreview(RealPoint image);
  void Commit();
  void Restart();
  void StampLive(RealPoint point);
  void AdvancePreviewFrame();
  // The frame picture of the view's time, or null.
  ComPtr<IPict> ViewFrame();
  // Lays the sprite's preview frame with its top-left at corner over base
  // into a picture of the rectangle (clipped to the frame); null when
  // nothing of it lies on the frame.
  ComPtr<IPict> Composite(IPict* base, IntPoint corner, IntRect* rect, bool in_place);
  void Show(IPict* picture, const IntRect& rect, IntPoint from);
  // The frame's rectangle (clipped to the frame) with the silhouette laid
  // over it; null when the silhouette does not reach it.
  ComPtr<IPict> Backdrop(IPict* frame, IntRect* rect);
  // Shows the frame's rectangle as the tool shows it without the preview
  // (with the silhouette).
  void Restore(IPict* frame, const IntRect& rect);
  // The silhouette of the last single stamp from the document's record.
  void MakeBlueLast();
  // Lays the silhouette over target, whose top-left lies at origin.
  void LayBlueLast(IPict* target, IntPoint origin);
  IntPoint CornerAt(RealPoint image) const;

  Mode mode_ = kIdle;
  bool button_down_ = false;
  ComPtr<IMovieLayer> movie_;
  std::string sprite_name_;
  std::int32_t frame_count_ = 0;
  std::int32_t width_ = 0, height_ = 0;
  std::int32_t preview_frame_ = 0;
  std::optional<SpriteFrameCursor> frames_;
  std::int32_t stamps_ = 0;
  ComPtr<IPict> preview_picture_;
  ComPtr<IInkInstance> ink_;
  CSettingsTablePtr settings_;
  bool preview_shown_ = false;
  IntRect preview_rect_{};
  // Where the shown preview's top-left lies (image pixels).
  IntPoint preview_corner_{};

  CPointListPtr path_;
  RealPoint start_point_;
  RealPoint last_point_;
  double last_pressure_ = 0.0;
  std::uint32_t start_tick_ = 0;
  std::uint32_t last_tick_ = 0;
  double press_pressure_ = 1.0;
  std::int16_t sample_type_ = 0;
  std::int16_t sample_distance_ = 4;
  std::int32_t sample_time_ = 2000;
  bool advance_ = true;
  bool advance_frames_ = true;
  double frame_duration_ = 0.1;
  ComPtr<IPict> live_;
  IntRect live_rect_{};
  ComPtr<IPict> blue_;
  IntPoint blue_at_{};
};

// The sprite tool in front of a view: the sprite editor, or the "edit path"
// mode while the document has an active object.
class CSpriteToolProxy : public CComObject<IEditor> {
 public:
  void BeginEdit(IMovieViewSite* view) override;
  void EndEdit(std::int16_t cancel) override;
  std::int16_t OnSetCursor(void* window, std::int32_t hit_test, std::int32_t message, IntPoint point,
                           double pressure) override;
  void UpdateCursor(IntPoint, bool) override {}
  void OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t double_click, double pressure) override;
  void OnMouseMove(IntPoint point, std::uint16_t keys, double pressure) override;
  void OnButtonUp(IntPoint point, std::uint16_t keys) override;
  std::int16_t OnKey(std::uint16_t key, bool shift, bool ctrl) override;
  std::int16_t Reserved() override { return 0; }
  void Draw(ui::DeviceContext& dc) override;
  void OnTimer() override;
  void SetModifierKeys(std::uint16_t modifiers) override;
  void MoveBy(const RealPoint& delta) override;

  // The editor in front (null between edits).
  IEditor* Chosen() const { return chosen_.get(); }

 private:
  ComPtr<IEditor> sprite_;
  ComPtr<IEditor> path_editor_;
  ComPtr<IEditor> chosen_;
};

}  // namespace mosaro
