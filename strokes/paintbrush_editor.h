#pragma once
// CPaintbrushEditor: the paintbrush tool. A press and drag on a movie view
// records the pointer as samples (every event, every so many pixels or every
// so many milliseconds, by "paintSampleType"), paints each new part live onto
// the frame through the current ink, and at release makes a paintbrush
// object of the samples (action 2). With Shift held the stroke stays open
// across releases (a stroke set): the pointer's way while the button is up is
// recorded as pen-up samples, never painted.
//
// Live painting: the dabs of the stroke gather in one frame-sized mask by
// the per-pixel maximum and the ink always paints from the frame as it was
// at the press, so going over a place twice within one stroke does not build
// up colour; two strokes do. Only the rectangle of the pixels whose coverage
// grew is painted (into a picture of that rectangle) and shown; the frame
// itself is never written.
// The mask stays for the next stroke, which clears what the last one wrote.
//
// While the active object is a paintbrush stroke, its visible part blinks
// (an inverted outline every 400 ms) with its centre cross, and a press
// bends it with a magnet instead of painting: the sample nearest the press
// follows the pointer, the others by the inverse square of their distance;
// the release records the bent stroke as a settings change (action 1).
//
// A failure inside a stroke (the frame, the mask, the ink) ends it: the
// capture is released, the view shows the frame as it was and nothing is
// recorded; the failure goes on to the view, which reports it.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/com_ptr.h"
#include "core/interfaces/brush_stroke_renderer.h"
#include "core/interfaces/brush_tip.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/point_list.h"
#include "core/settings_table.h"
#include "shapers/editor.h"
#include "strokes/paintbrush_shaper.h"

namespace mosaro {

// The millisecond clock the sampling reads (a steady clock; tests give
// their own). Null restores the steady clock.
void SetPaintbrushClock(std::function<std::uint32_t()> clock);

// Program exit: the kept stroke mask and the prepared path go.
void ReleasePaintbrushCaches();

class CPaintbrushEditor : public CEditor {
 public:
  // IEditor
  void BeginEdit(IMovieViewSite* view) override;
  void EndEdit(std::int16_t invalidate) override;
  void UpdateCursor(IntPoint point, bool pressed) override;
  void OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t double_click, double pressure) override;
  void OnMouseMove(IntPoint point, std::uint16_t keys, double pressure) override;
  void OnButtonUp(IntPoint point, std::uint16_t keys) override;
  void Draw(ui::DeviceContext& dc) override;
  void OnTimer() override;
  void SetModifierKeys(std::uint16_t modifiers) override;

  // One pointer position (image coordinates) with the pen pressure.
  void PointInput(RealPoint point, double pressure) override;

  bool IsDrawing() const { return drawing_; }
  bool IsMagnetDragging() const { return magnet_dragging_; }
  bool HasHighlight() const { return has_highlight_; }
  // The highlighted samples (image coordinates), or null.
  const IPointList* HighlightPoints() const { return highlight_points_.get(); }
  // The samples of the stroke being recorded, or null.
  const IPointList* Samples() const { return samples_.get(); }

  // What a kind of stroke tool changes.
  // The kind's new shaper (one reference) and its record keys.
  virtual IUnknown* MakeShaper() const;
  virtual const StrokeKeys& Keys() const;
  virtual int IdlePrompt() const { return 58016; }
  virtual int BusyPrompt() const { return 58017; }
  // Whether the release adds a pen-up sample, and whether a stroke painted
  // outside the time segment asks to be moved into it.
  virtual bool EndsWithPenUp() const { return true; }
  virtual bool AsksOutsideSegment() const { return true; }
  // Whether a magnet pressed right on a sample moves the whole stroke
  // (else that sample alone).
  virtual bool MagnetHitMovesWhole() const { return false; }
  // A new stroke's settings are read and its frame and mask are ready; the
  // first sample comes next.
  virtual void BeginStroke() {}
  // The stroke's pictures go (its end, a failure, the end of the edit).
  virtual void OnStrokeReleased() {}
  // One inverted drawing of a stroke's outline (image points).
  virtual void DrawStrokeOutline(ui::DeviceContext& dc, const IPointList* points);

 protected:
  // Decides whether pt becomes a sample, paints it live and appends it.
  void SampleStroke(IntPoint pt, double pressure);
  // Paints the newest part of the stroke: from the last point to pt when
  // continuous, the one dab at pt otherwise.
  virtual void RenderStrokePart(double pressure, IntPoint pt);
  // Paints the changed rectangle of the frame from the frame as at the press
  // through the ink with the stroke's mask, and shows it.
  void PaintLive(const IntRect& changed);
  // The end of a stroke at an image point: the closing sample, the record
  // and action 2.
  void EndStroke(RealPoint image, IntPoint canvas);
  // Ends a stroke that failed: nothing recorded, the view repainted.
  void AbortStroke();

  void BeginMagnet(IntPoint pt);
  void DragMagnet(IntPoint pt);
  void CommitMagnet();

  template <class Call>
  void Guarded(Call call);
  void DrawHighlightOutline(const IPointList* points);
  void ReleaseStroke();
  // The visible part of a stroke list of the active object at the view's
  // time, placed (image coordinates); range receives first and count.
  CPointListPtr VisibleSamples(IPointList* stroke, std::int32_t* first, std::int32_t* count);

  bool button_down_ = false;
  bool drawing_ = false;
  bool started_ = false;
  bool disabled_ = true;
  bool suppress_cursor_ = false;
  std::uint32_t start_tick_ = 0;
  std::uint32_t last_sample_tick_ = 0;
  CPointListPtr samples_;
  std::int16_t continuous_ = 1;
  std::int16_t sample_type_ = 0;
  std::int16_t sample_distance_ = 4;
  std::uint32_t sample_time_ = 20;
  CSettingsTablePtr settings_;
  std::int16_t variance_ = 0;
  double sensitivity_ = 1.0;
  ComPtr<IPict> frame_;
  ComPtr<IPict> part_;
  ComPtr<IPict> mask_frame_;
  CBrushStrokeRendererPtr renderer_;
  std::vector<std::uint8_t> before_;
  ComPtr<IPict> working_mask_;
  ComPtr<IBrushTip> tip_;
  ComPtr<IUnknown> ink_;
  RealPoint start_point_;
  RealPoint last_point_;
  double last_value_ = 0.0;
  IntRect painted_;

  IntRect highlight_rect_;
  bool has_highlight_ = false;
  CPointListPtr highlight_samples_;
  CPointListPtr highlight_points_;
  bool highlight_shown_ = false;
  bool magnet_dragging_ = false;
  RealPoint magnet_anchor_;
  std::vector<double> magnet_weights_;
  CPointListPtr magnet_stroke_;
  CPointListPtr magnet_feedback_;
};

// A failure inside a call ends the stroke and goes on.
template <class Call>
void CPaintbrushEditor::Guarded(Call call) {
  try {
    call();
  } catch (...) {
    AbortStroke();
    throw;
  }
}

// A new paintbrush editor as its IEditor (one reference).
IEditor* CreatePaintbrushEditor();

}  // namespace mosaro
