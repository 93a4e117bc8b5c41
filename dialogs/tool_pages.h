#pragma once
// The tool properties dialogs of the selection, fill, shape, floating
// selection and paintbrush tools. Every control change is one action 1 with
// one key (ToolPropertiesDialog); each refresh shows the settings again.
//
// Selection and fill tools (SlipToolDialog), keys named after the tool
// ("marquee", "lasso", "wand", "separator", "floodFill", "edgeFill"):
// - the selection tools' three mode buttons share "selectionAddSubRep"
//   (0 replace, 1 add, 2 subtract) and set it only when it differs; the text
//   beside them names the mode;
// - the Key Out / Expand radios write Slip = id - base on every click, Jump
//   its check state, the compare radios HueAlphaRGB = 0 RGB, 1 hue, 2 alpha;
// - tolerance (0-100) and soft edge (0-50) show the double truncated toward
//   zero in at most 3 characters and store the typed integer as a double,
//   once per change the field reports (Enter, a step, the focus leaving).
//
// Shape tools (ShapeToolDialog): outline/fill and corner/centre radios (the
// rectangle's "rectangleOutlineMode" is 1 for Outline, the others'
// PaintStyle 1 for Fill), written on every click; number fields for the
// curves (-20..20), the star (points 3..32, inner radius ratio 0..100) and
// the regular polygon (sides 3..32). The star's and regular polygon's fields
// are disabled while such an object is active, and their preview shows the
// shape from the fields, turned so that vertex 0 lies at the bottom centre.
//
// The floating selection's page shows the floater's first frame one-based
// within 1..frame count and stores the typed frame less one; its loop radios
// write "floaterLoopType" (Loop 0, Ping-Pong 1, Stretch 2, Stop 3).
//
// The paintbrush's pages: "&General" (sampling, spacing, clocked sampling in
// milliseconds, continuous stroke, pressure) and "&Time Action" (painting
// over time, trail length, fades, the action envelope). Percent fields show
// trunc(value x 100 + 0.5) and store the typed integer x 0.01. Without a
// tablet the pressure controls are disabled but show the stored values.

#include <QImage>
#include <string>
#include <vector>

#include "dialogs/tool_properties_dialog.h"

namespace mosaro::dialogs {

struct PictureOf {
  int button_id;
  int bitmap_id;
};

struct SlipPage {
  int template_id;
  const char* prefix;        // of the keys
  int first_mode = 0;        // the three mode buttons; 0: none (the fills)
  int mode_text = 0;
  int first_radio = 0;       // the Key Out / Expand radios; 0: none
  int radio_count = 0;
  int radio_base = 0;        // value = id - base
  int jump = 0;              // 0: none
  int tolerance_edit, tolerance_slider;
  int soft_edit = 0, soft_slider = 0;  // 0: none
  int first_compare;
  std::vector<PictureOf> pictures;
};

inline constexpr int kModeTextFirstString = 61329;  // "Replace selection", "Add to ...", "Subtract from ..."

class SlipToolDialog : public ToolPropertiesDialog {
  Q_OBJECT

 public:
  explicit SlipToolDialog(int template_id);
  static const SlipPage* Find(int template_id);

 protected:
  void InitTool() override;
  void RefreshControls() override;
  void OnToolCommand(int id) override;
  void OnNumberField(int id, int code) override;

 private:
  std::string Key(const char* suffix) const;
  void OnModeButton(int index);

  const SlipPage& page_;
};

struct ShapeRadio {
  int id;
  const char* key;
  int value;
};

struct ShapeField {
  int edit_id, slider_id;
  const char* key;
  int minimum, maximum;
};

struct ShapePage {
  int template_id;
  std::vector<ShapeRadio> radios;  // paint style first, then centre-create
  std::vector<ShapeField> fields;
  std::vector<PictureOf> pictures;
  int preview = 0;            // the star's or regular polygon's preview button
  const char* kind = nullptr;  // whose active object locks the fields
};

class ShapeToolDialog : public ToolPropertiesDialog {
  Q_OBJECT

 public:
  explicit ShapeToolDialog(int template_id);
  static const ShapePage* Find(int template_id);

  // The preview as it is now drawn (the preview button's bitmap).
  QImage Preview() const;

 protected:
  void InitTool() override;
  void RefreshControls() override;
  void OnToolCommand(int id) override;
  void OnNumberField(int id, int code) override;

 private:
  void DrawPreview();
  bool IsActiveObjectOfKind(const char* kind) const;

  const ShapePage& page_;
};

// Fills the rectangle with grey and draws the points' polygon (rounded to
// whole pixels) centred in it, black, filled or hollow.
void DrawShapePreview(QImage& target, const QRect& r, const std::vector<QPointF>& points, bool filled);

class FloatingSelectionDialog : public ToolPropertiesDialog {
  Q_OBJECT

 public:
  explicit FloatingSelectionDialog(int template_id);

 protected:
  void InitTool() override;
  void RefreshControls() override;
  void OnToolCommand(int id) override;
  void OnNumberField(int id, int code) override;
};

// A number field of a stroke tool's page: its edit and slider, its key (a
// suffix of the tool's prefix for the shared fields), its range, and whether
// the key holds a fraction shown in per cent.
struct StrokeField {
  int edit_id, slider_id;
  const char* key;
  std::int32_t minimum, maximum;
  bool percent;
};

// The controls a stroke tool's dialog has: its keys are the prefix followed
// by "SampleTime", "PressureSensitivity", "PressureVariance",
// "ContinuousStroke" (continuous 0: no such control), "OverTime",
// "FullTrailLength", "FadeIn", "FadeOut", "FadeInTrailFrac" and
// "FadeOutTrailFrac"; the Time Action page is "PAINT_TIME_ACTION".
struct StrokeDialogLayout {
  const char* prefix;
  const char* general_page;
  StrokeField sample_time;
  int slider, vary_size, vary_ink;
  int continuous, continuous_picture;
};

// The paintbrush's, airbrush's and splatter's dialogs: sampling, pressure
// and the trail over time. A number typed that is no number within its
// field's range writes nothing; a Vary check box sets or clears its own bit
// of the stored variance.
class StrokeToolDialog : public ToolPropertiesDialog {
  Q_OBJECT

 public:
  StrokeToolDialog(int template_id, const StrokeDialogLayout& layout);

 protected:
  void InitTool() override;
  void RefreshControls() override;
  void OnToolCommand(int id) override;
  void OnNumberField(int id, int code) override;
  std::string Key(const char* suffix) const;
  // A field of the tool's own (its key whole), attached before the shared ones.
  void AddField(const StrokeField& field);

 private:
  struct Field {
    StrokeField spec;
    std::string key;
  };
  void OnSlider(int code);

  const StrokeDialogLayout& layout_;
  std::vector<Field> fields_;
};

class PaintbrushPropertiesDialog : public StrokeToolDialog {
  Q_OBJECT

 public:
  explicit PaintbrushPropertiesDialog(int template_id);

 protected:
  void RefreshControls() override;
  void OnToolCommand(int id) override;
};

// "Tool Properties: Airbrush" (129).
class AirbrushPropertiesDialog : public StrokeToolDialog {
  Q_OBJECT

 public:
  explicit AirbrushPropertiesDialog(int template_id);
};

// "Tool: Spray" (132): also the spray diameter and the disc droplets.
class SplatterPropertiesDialog : public StrokeToolDialog {
  Q_OBJECT

 public:
  explicit SplatterPropertiesDialog(int template_id);

 protected:
  void RefreshControls() override;
  void OnToolCommand(int id) override;
};

}  // namespace mosaro::dialogs
