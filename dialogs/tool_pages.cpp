/*
 * Implements the property dialogs of the selection, fill, shape, floating selection and stroke
 * tools, and registers them by template id. Tables map control ids to setting keys, so that one
 * class can serve several templates. The dialogs share one cycle: InitTool attaches the number
 * fields, runs the base initialisation and refreshes; RefreshControls copies settings into
 * controls; OnToolCommand and OnNumberField write a user's change back. Attaching must come before
 * the first refresh, which fills those fields. The star and polygon pages also draw a preview from
 * the current state of their controls.
 */
#include "dialogs/tool_pages.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPainter>
#include <QPolygon>
#include <cmath>
#include <optional>
#include <string>

#include "core/com_ptr.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/settings.h"
#include "core/interfaces/shaper.h"
#include "core/path_geometry.h"
#include "core/real_point.h"
#include "dialogs/sprite_tool_dialog.h"
#include "dialogs/text_tool_dialog.h"
#include "palettes/number_combo.h"
#include "palettes/parsed_edit.h"
#include "palettes/owner_drawn_buttons.h"
#include "palettes/wisp_slider.h"
#include "resources/program_resources.h"

namespace mosaro::dialogs {
namespace {

constexpr int kOutlinePicture = 272;
constexpr int kFillPicture = 270;

// An id of 0 marks a control the page does not have, and the methods test for it before use. The
// radio base turns an id into a setting value: the marquee's base equals its first radio, so its
// values start at 0, while the wand's radios start at 1114 with base 1113 and stand for 1 and 2.
const std::vector<SlipPage>& SlipPages() {
  static const std::vector<SlipPage> pages = {
      {127, "marquee", 1133, 1040, 1026, 3, 1026, 1032, 1033, 1034, 1271, 1272, 1036,
       {{1275, 271}, {1273, 265}, {1274, 267}}},
      {130, "lasso", 1127, 1064, 1051, 3, 1051, 1056, 1057, 1058, 1276, 1277, 1059,
       {{1278, 271}, {1279, 265}, {1280, 267}}},
      {139, "wand", 1161, 1164, 1114, 2, 1113, 1385, 1119, 1120, 1281, 1282, 1121, {{1283, 264}, {1117, 266}}},
      {131, "separator", 1130, 1067, 0, 0, 0, 0, 1069, 1070, 1285, 1286, 1071, {}},
      {137, "floodFill", 0, 0, 1106, 2, 1105, 1535, 1099, 1100, 1296, 1297, 1101, {{1109, 264}, {1108, 266}}},
      {138, "edgeFill", 0, 0, 1153, 2, 1152, 1533, 1109, 1110, 0, 0, 1111, {{1116, 264}, {1155, 266}}},
  };
  return pages;
}

// Order matters on pages with a preview: DrawPreview takes the first field as the number of points
// or sides, the star's second field as its steepness, and the second radio as "filled". Pages 133
// and 310 have empty tables, so the loops do nothing for them and only the common part of the
// dialog works.
const std::vector<ShapePage>& ShapePages() {
  static const std::vector<ShapePage> pages = {
      {128,
       {{1041, "rectangleOutlineMode", 1}, {1042, "rectangleOutlineMode", 0},
        {1043, "rectangleCenterCreate", 0}, {1044, "rectangleCenterCreate", 1}},
       {},
       {{1300, kOutlinePicture}, {1301, kFillPicture}}},
      {140,
       {{1156, "ellipsePaintStyle", 0}, {1157, "ellipsePaintStyle", 1},
        {1158, "ellipseCenterCreate", 0}, {1159, "ellipseCenterCreate", 1}},
       {},
       {{1298, kOutlinePicture}, {1299, kFillPicture}}},
      {134, {{1085, "polygonPaintStyle", 0}, {1086, "polygonPaintStyle", 1}}, {},
       {{1087, kOutlinePicture}, {1088, kFillPicture}}},
      {135,
       {},
       {{1089, 1090, "hermiteCurveTension", -20, 20},
        {1091, 1092, "hermiteCurveContinuity", -20, 20},
        {1093, 1094, "hermiteCurveBias", -20, 20}},
       {}},
      {136,
       {{1095, "hermiteClosedCurvePaintStyle", 0}, {1096, "hermiteClosedCurvePaintStyle", 1}},
       {{1089, 1090, "hermiteClosedCurveTension", -20, 20},
        {1091, 1092, "hermiteClosedCurveContinuity", -20, 20},
        {1093, 1094, "hermiteClosedCurveBias", -20, 20}},
       {{1097, kOutlinePicture}, {1098, kFillPicture}}},
      {143,
       {{1189, "starPaintStyle", 0}, {1190, "starPaintStyle", 1},
        {1191, "starCenterCreate", 0}, {1192, "starCenterCreate", 1}},
       {{1194, 1195, "starPoints", 3, 32}, {1196, 1197, "starSteepness", 0, 100}},
       {{1290, kOutlinePicture}, {1291, kFillPicture}},
       1198,
       "Star"},
      {144,
       {{1201, "regularPolygonPaintStyle", 0}, {1202, "regularPolygonPaintStyle", 1},
        {1203, "regularPolygonCenterCreate", 0}, {1204, "regularPolygonCenterCreate", 1}},
       {{1205, 1206, "regularPolygonSides", 3, 32}},
       {{1292, kOutlinePicture}, {1293, kFillPicture}},
       1200,
       "RegularPolygon"},
      {133, {}, {}, {}},
      {310, {}, {}, {}},
  };
  return pages;
}

bool EndsWith(const std::string& text, std::string_view end) {
  // The length is compared first, because otherwise the start position would wrap around for a
  // text shorter than the ending.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// Selection and fill tools.

const SlipPage* SlipToolDialog::Find(int template_id) {
  // The table is static and constant, so the pointer returned stays valid for the rest of the run.
  for (const SlipPage& page : SlipPages()) {
    if (page.template_id == template_id) return &page;
  }
  return nullptr;
}

// The id must be one of the table's, as the result of Find is used without a test. The
// registration at the end takes its ids from the same table.
SlipToolDialog::SlipToolDialog(int template_id) : ToolPropertiesDialog(template_id), page_(*Find(template_id)) {}

// Joins the tool's prefix and a common suffix, for example "marquee" and "Slip" to "marqueeSlip",
// which is how one class reaches the settings of each tool.
std::string SlipToolDialog::Key(const char* suffix) const { return std::string(page_.prefix) + suffix; }

void SlipToolDialog::InitTool() {
  if (page_.first_mode) {
    for (int i = 0; i < 3; ++i) {
      if (auto* mode = qobject_cast<palettes::SelectionButton*>(Control(page_.first_mode + i))) mode->AutoLoad();
    }
  }
  // A field that cannot be attached ends the setup here, before the base initialisation, the
  // refresh and the pictures.
  if (!AttachCombo(page_.tolerance_edit, page_.tolerance_slider, 0, 100)) return;
  if (page_.soft_edit && !AttachCombo(page_.soft_edit, page_.soft_slider, 0, 50)) return;
  BaseInit();
  UpdateFromSettings();
  for (const PictureOf& picture : page_.pictures) SetPicture(picture.button_id, picture.bitmap_id);
}

void SlipToolDialog::RefreshControls() {
  if (page_.first_mode) {
    const std::int16_t mode = ShortSetting("selectionAddSubRep");
    // The mode is shown by sending the button's own command, so a refresh and a click take the
    // same path through OnModeButton. Values outside 0 to 2 are ignored and leave the buttons as
    // they were.
    if (mode >= 0 && mode <= 2) SendCommand(page_.first_mode + mode);
  }
  if (page_.first_radio) {
    const std::int16_t slip = ShortSetting(Key("Slip"));
    for (int i = 0; i < page_.radio_count; ++i) {
      const int id = page_.first_radio + i;
      // For the wand, radio 1115 is checked when the setting is 1115 - 1113 = 2.
      SetCheck(id, slip == id - page_.radio_base);
    }
  }
  if (page_.jump) SetCheck(page_.jump, ShortSetting(Key("Jump")) != 0);
  const std::int16_t compare = ShortSetting(Key("HueAlphaRGB"));
  for (int i = 0; i < 3; ++i) SetCheck(page_.first_compare + i, compare == i);
  // The tolerance is cut and not rounded, so 12.9 is shown as 12. Showing it does not change the
  // stored value.
  ShowComboValue(page_.tolerance_edit, static_cast<std::int32_t>(std::trunc(DoubleSetting(Key("SlipTolerance")))), 3);
  if (page_.soft_edit) {
    const double soft = DoubleSetting(Key("FeatherEdgeAmount"));
    ShowComboValue(page_.soft_edit, static_cast<std::int32_t>(std::trunc(soft)), 3);
  }
}

void SlipToolDialog::OnModeButton(int index) {
  for (int i = 0; i < 3; ++i) {
    // Goes over the three buttons so that selecting one also releases the others.
    if (auto* mode = qobject_cast<palettes::SelectionButton*>(Control(page_.first_mode + i))) mode->SetSelected(i == index);
  }
  // The explanatory texts are consecutive string resources in the order of the buttons. If one is
  // not found, the previous text stays.
  if (std::optional<std::string> text = ProgramResources().Strings().Find(kModeTextFirstString + index))
    ui::SetControlText(Control(page_.mode_text), *text);
  // Needed because a refresh also arrives here. Without the comparison, merely showing the stored
  // mode would write it again.
  if (ShortSetting("selectionAddSubRep") != index) SetIntSetting("selectionAddSubRep", static_cast<std::int16_t>(index));
}

void SlipToolDialog::OnToolCommand(int id) {
  // The id ranges are tested one after another, and the tests for a non-zero first id keep a page
  // without such a group from matching.
  if (page_.first_mode && id >= page_.first_mode && id < page_.first_mode + 3) {
    OnModeButton(id - page_.first_mode);
  } else if (page_.first_radio && id >= page_.first_radio && id < page_.first_radio + page_.radio_count) {
    SetIntSetting(Key("Slip"), static_cast<std::int16_t>(id - page_.radio_base));
  } else if (page_.jump && id == page_.jump) {
    SetIntSetting(Key("Jump"), IsChecked(id) ? 1 : 0);
  } else if (id >= page_.first_compare && id < page_.first_compare + 3) {
    SetIntSetting(Key("HueAlphaRGB"), static_cast<std::int16_t>(id - page_.first_compare));
  }
}

void SlipToolDialog::OnNumberField(int id, int) {
  palettes::NumberCombo* combo = Combo(id);
  // Each field writes a real-valued setting although the control holds whole numbers.
  if (!combo) return;
  if (id == page_.tolerance_edit) {
    SetRealSetting(Key("SlipTolerance"), static_cast<double>(combo->GetValue()));
  } else if (page_.soft_edit && id == page_.soft_edit) {
    SetRealSetting(Key("FeatherEdgeAmount"), static_cast<double>(combo->GetValue()));
  }
}

// Shape tools.

const ShapePage* ShapeToolDialog::Find(int template_id) {
  for (const ShapePage& page : ShapePages()) {
    if (page.template_id == template_id) return &page;
  }
  return nullptr;
}

// As with the selection tools, the id has to come from the page table, because the result of Find
// is used without a test.
ShapeToolDialog::ShapeToolDialog(int template_id) : ToolPropertiesDialog(template_id), page_(*Find(template_id)) {}

void ShapeToolDialog::InitTool() {
  for (const ShapeField& field : page_.fields) {
    // The fields must be attached before the refresh shows values in them; a failure ends the
    // setup at this point.
    if (!AttachCombo(field.edit_id, field.slider_id, field.minimum, field.maximum)) return;
  }
  BaseInit();
  UpdateFromSettings();
  for (const PictureOf& picture : page_.pictures) SetPicture(picture.button_id, picture.bitmap_id);
  // Comes after the refresh because the preview reads the fields and radios, not the settings.
  if (page_.preview) DrawPreview();
}

void ShapeToolDialog::RefreshControls() {
  // A value radio is on when its key holds its value; the radio of value 1
  // stands for every non-zero value.
  for (const ShapeRadio& radio : page_.radios) {
    const std::int16_t value = ShortSetting(radio.key);
    SetCheck(radio.id, radio.value == 0 ? value == 0 : value != 0);
  }
  for (const ShapeField& field : page_.fields) {
    // Pages with a kind first enable their fields again, undoing the disabling done by an earlier
    // refresh when an object of that kind was active. Pages without a kind never touch the enabled
    // state.
    if (page_.kind) Combo(field.edit_id)->EnableWindow(true);
    ShowComboValue(field.edit_id, ShortSetting(field.key), 3);
  }
  // While the active object is of this page's own kind, its fields show their values but cannot be
  // edited.
  if (page_.kind && IsActiveObjectOfKind(page_.kind)) {
    for (const ShapeField& field : page_.fields) Combo(field.edit_id)->EnableWindow(false);
  }
}

bool ShapeToolDialog::IsActiveObjectOfKind(const char* kind) const {
  IEditEngine* engine = ActiveEngine();
  ComPtr<IShaperInfo> info = QueryAs<IShaperInfo>(engine ? engine->GetActiveShaper() : nullptr);
  // Compares the characters of the names and not their addresses. Having no engine or no active
  // shaper simply gives false.
  return info && std::string_view(info->GetKindName()) == kind;
}

void ShapeToolDialog::OnToolCommand(int id) {
  for (const ShapeRadio& radio : page_.radios) {
    if (radio.id != id) continue;
    // The rectangle's radios act only when they became selected.
    if (page_.template_id == 128 && !IsChecked(id)) return;
    SetIntSetting(radio.key, static_cast<std::int16_t>(radio.value));
    // Of the radios on these pages only the paint style changes the picture; the choice of
    // creating from the centre does not, so it causes no redraw.
    if (page_.preview && EndsWith(radio.key, "PaintStyle")) DrawPreview();
    return;
  }
}

void ShapeToolDialog::OnNumberField(int id, int) {
  for (const ShapeField& field : page_.fields) {
    if (field.edit_id != id) continue;
    // Reads the text with its sign, which the curve fields need as they run from -20 to 20.
    SetIntSetting(field.key, static_cast<std::int16_t>(ReadSignedText(id)));
    if (page_.preview) DrawPreview();
    return;
  }
}

void DrawShapePreview(QImage& target, const QRect& r, const std::vector<QPointF>& points, bool filled) {
  QPolygon polygon;
  for (const QPointF& p : points) {
    // Points are rounded to whole pixels before the bounds are taken, so the centring works on
    // exactly the figure that is drawn.
    const IntPoint q = RealPoint{p.x(), p.y()}.RoundToPoint();
    polygon << QPoint(q.x, q.y);
  }
  // The centre of the points' bounds onto the centre of the rectangle.
  const QRect bounds = polygon.boundingRect();
  // Both centres use the same formula, so halves are dropped alike. Points from x 4 to 44 have a
  // width of 41 and their centre at 24; a rectangle 60 wide has its centre at 30, and the figure
  // moves right by 6.
  const QPoint from(bounds.left() + bounds.width() / 2, bounds.top() + bounds.height() / 2);
  const QPoint to(r.left() + r.width() / 2, r.top() + r.height() / 2);
  polygon.translate(to - from);
  QPainter p(&target);
  // Also clears the target: a new QImage holds undefined pixels until it is painted, and
  // DrawPreview passes a rectangle that covers the whole image.
  p.fillRect(r, QColor(192, 192, 192));
  p.setPen(Qt::black);
  p.setBrush(filled ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
  p.drawPolygon(polygon);
}

void ShapeToolDialog::DrawPreview() {
  palettes::PictureButton* button = Picture(page_.preview);
  // Without a button, or before it has a size, there is nothing to draw on and the call does
  // nothing.
  if (!button || button->width() <= 0 || button->height() <= 0) return;
  const QRect r(0, 0, button->width(), button->height());
  QImage image(r.size(), QImage::Format_RGB32);
  if (image.isNull()) return;
  // The box from the bottom-right corner to the top-left one, so that
  // vertex 0 lies at the bottom centre.
  const RealPoint from{static_cast<double>(r.right() + 1 - 4), static_cast<double>(r.bottom() + 1 - 4)};
  const RealPoint to{static_cast<double>(r.left() + 4), static_cast<double>(r.top() + 4)};
  CPointListPtr list;
  // Control values are used here, not settings, so the picture follows what the dialog shows at
  // this moment.
  const ShapeField& first = page_.fields.front();
  const std::int32_t count = Combo(first.edit_id)->GetValue();
  if (page_.template_id == 143) {
    const std::int32_t steepness = Combo(page_.fields[1].edit_id)->GetValue();
    list = MakeStarPoints(from, to, count, steepness, false);
  } else {
    list = MakeRegularPolygonPoints(from, to, count, false);
  }
  // If no points could be made, the button keeps its earlier picture.
  if (!list) return;
  std::vector<QPointF> points;
  for (std::int32_t i = 0; i < list->GetCount(); ++i) {
    const RealPoint p = list->GetPoint(i);
    points.emplace_back(p.x, p.y);
  }
  const bool filled = IsChecked(page_.radios[1].id);
  DrawShapePreview(image, r, points, filled);
  button->SetBitmap(std::move(image), true);
}

QImage ShapeToolDialog::Preview() const {
  // Renders the button's current content; a page without a preview button gives a null image.
  palettes::PictureButton* button = Picture(page_.preview);
  return button ? button->Render() : QImage();
}

// Floating selection.

namespace {
constexpr int kFloaterFrameEdit = 1318;
constexpr int kFloaterFrameSlider = 1319;
// The values do not follow the order of the ids: 1322 stands for 3 and 1323 for 2. The table is
// therefore needed, and subtracting the first id would mix up the last two.
constexpr std::pair<int, int> kLoopRadios[] = {{1320, 0}, {1321, 1}, {1322, 3}, {1323, 2}};
constexpr PictureOf kLoopPictures[] = {{1328, 273}, {1329, 274}, {1330, 275}, {1331, 276}};
}  // namespace

FloatingSelectionDialog::FloatingSelectionDialog(int template_id) : ToolPropertiesDialog(template_id) {}

void FloatingSelectionDialog::InitTool() {
  // This upper limit is provisional; a refresh replaces it with the number of frames of the
  // floating layer.
  if (!AttachCombo(kFloaterFrameEdit, kFloaterFrameSlider, 1, 100)) return;
  BaseInit();
  UpdateFromSettings();
  for (const PictureOf& picture : kLoopPictures) SetPicture(picture.button_id, picture.bitmap_id);
}

void FloatingSelectionDialog::RefreshControls() {
  IEditEngine* engine = ActiveEngine();
  IAviLayer* floater = engine ? engine->GetFloatingLayer() : nullptr;
  // Without a floating layer the controls keep what they show.
  if (!floater) return;
  const double duration = floater->GetFrameDuration();
  // Half a frame is added before the cut so that a small division error cannot lose a frame: a
  // length of 2.0 with a frame duration of 0.1 gives 20. A duration of zero or less counts as one
  // frame and avoids the division.
  std::int32_t frames = duration > 0 ? static_cast<std::int32_t>(floater->GetLength() / duration + 0.5) : 1;
  if (frames < 1) frames = 1;
  IObjectInstance* object = engine->GetActiveObject();
  ISettingsTable* settings = object ? object->GetSettings() : nullptr;
  ISettingValue* first = settings ? settings->Lookup("floaterFirstFrame") : nullptr;
  ISettingValue* loop = settings ? settings->Lookup("floaterLoopType") : nullptr;
  // The setting counts frames from 0 and the field from 1, so a stored 4 is shown as 5. A stored
  // 32767 wraps to a negative number in 16 bits and is then raised to 1 by the next test.
  std::int32_t shown = static_cast<std::int16_t>((first ? first->GetShort() : 0) + 1);
  if (shown <= 0) shown = 1;
  if (shown > frames) shown = frames;
  // The range is updated before the value is shown, since the field could still have the limits of
  // an earlier layer.
  if (palettes::NumberCombo* combo = Combo(kFloaterFrameEdit)) combo->SetRange(1, frames);
  ShowComboValue(kFloaterFrameEdit, shown, 6);
  const std::int16_t loop_type = loop ? loop->GetShort() : 0;
  for (const auto& [id, value] : kLoopRadios) SetCheck(id, loop_type == value);
}

void FloatingSelectionDialog::OnToolCommand(int id) {
  for (const auto& [radio, value] : kLoopRadios) {
    // Writes without looking at the checked state; an id outside the table changes nothing.
    if (radio == id) SetIntSetting("floaterLoopType", static_cast<std::int16_t>(value));
  }
}

void FloatingSelectionDialog::OnNumberField(int id, int) {
  // Turns the shown frame back into the stored one: 5 in the field is written as 4.
  if (id == kFloaterFrameEdit)
    SetIntSetting("floaterFirstFrame", static_cast<std::int16_t>(ReadSignedText(kFloaterFrameEdit) - 1));
}

// The stroke tools: paintbrush, airbrush, splatter.

namespace {
constexpr int kSampleRadios[] = {214, 215, 216};
constexpr int kSampleDistance = 1005, kSampleDistanceBar = 1008;
constexpr int kStrokePictureOff = 268;
constexpr int kPaintOverTime = 1136, kActionEnvelope = 1138;
constexpr int kFadeIn = 1141, kFadeOut = 1144;
constexpr int kSplatterStyle = 1075, kSplatterDiameter = 1076, kSplatterDiameterBar = 1077;

// The Time Action page's fields and checks, by key suffix.
constexpr StrokeField kTrailFields[] = {{1139, 1140, "FullTrailLength", 0, 100, true},
                                        {1142, 1143, "FadeInTrailFrac", 0, 100, true},
                                        {1145, 1146, "FadeOutTrailFrac", 0, 100, true}};
constexpr std::pair<int, const char*> kTrailChecks[] = {
    {kPaintOverTime, "OverTime"}, {kFadeIn, "FadeIn"}, {kFadeOut, "FadeOut"}};

// Rounds a fraction to a whole percentage: 0.256 becomes 25.6, then 26.1, and is shown as 26.
std::int32_t Percent(double value) { return static_cast<std::int32_t>(std::trunc(value * 100 + 0.5)); }

const StrokeDialogLayout kPaintbrushLayout{"paint", "PAINTBRUSH_GENERAL", {1006, 1009, "SampleTime", 10, 200, false},
                                           1010, 1011, 1012, 1013, 1512};
const StrokeDialogLayout kAirbrushLayout{"airBrush", "AIRBRUSH_GENERAL", {1046, 1047, "SampleTime", 10, 200, false},
                                         1049, 1050, 1051, 1513, 1514};
// The two zeros at the end say that this tool has no continuous stroke control, which the refresh
// and the command handler test for.
const StrokeDialogLayout kSplatterLayout{"splatter", "SPLATTER_GENERAL", {1078, 1079, "SampleTime", 20, 200, false},
                                         1081, 1082, 1083, 0, 0};

}  // namespace

StrokeToolDialog::StrokeToolDialog(int template_id, const StrokeDialogLayout& layout)
    : ToolPropertiesDialog(template_id), layout_(layout) {
  // The full keys are built once here, so the handlers can use them without knowing the tool's
  // prefix.
  fields_.push_back({layout.sample_time, Key(layout.sample_time.key)});
  for (const StrokeField& field : kTrailFields) fields_.push_back({field, Key(field.key)});
}

std::string StrokeToolDialog::Key(const char* suffix) const { return std::string(layout_.prefix) + suffix; }

// The key is taken as it stands, without the prefix, so it has to be given in full, as in
// "splatterBrushSize". Derived constructors call this, which puts the field in the list before
// InitTool attaches it.
void StrokeToolDialog::AddField(const StrokeField& field) { fields_.insert(fields_.begin(), {field, field.key}); }

void StrokeToolDialog::InitTool() {
  CreatePageHost({{0, kGeneralCategoryButton, layout_.general_page}, {1, kTimeActionCategoryButton, "PAINT_TIME_ACTION"}},
                 kPageAnchorId);
  bool attached = true;
  for (const Field& field : fields_)
    attached = attached && AttachCombo(field.spec.edit_id, field.spec.slider_id, field.spec.minimum, field.spec.maximum);
  if (attached) {
    for (const Field& field : fields_) Combo(field.spec.edit_id)->setMaxLength(3);
  }
  if (auto* slider = qobject_cast<palettes::WispSlider*>(Control(layout_.slider))) {
    // The signal is connected only if the slider could be attached.
    if (slider->Attach(0, 100, true)) {
      connect(slider, &palettes::WispSlider::notify, this, [this](int code, int) { OnSlider(code); });
    }
  }
  BaseInit();
  // The pressure controls show their settings but work only with a tablet.
  const bool tablet = GetToolDialogContext().tablet_present && GetToolDialogContext().tablet_present();
  for (int id : {layout_.slider, layout_.vary_size, layout_.vary_ink}) {
    if (QWidget* w = Control(id)) w->setEnabled(tablet);
  }
  UpdateFromSettings();
}

void StrokeToolDialog::RefreshControls() {
  for (const Field& field : fields_)
    ShowComboValue(field.spec.edit_id, field.spec.percent ? Percent(DoubleSetting(field.key)) : ShortSetting(field.key), 3);
  if (auto* slider = qobject_cast<palettes::WispSlider*>(Control(layout_.slider)))
    slider->SetPos(ShortSetting(Key("PressureSensitivity")), true);
  const std::int16_t variance = ShortSetting(Key("PressureVariance"));
  // Two independent choices share one number: bit 1 is size and bit 2 is ink, so 3 checks both
  // boxes and 0 neither.
  SetCheck(layout_.vary_size, variance & 1);
  SetCheck(layout_.vary_ink, variance & 2);
  if (layout_.continuous) {
    const std::int16_t continuous = ShortSetting(Key("ContinuousStroke")) != 0 ? 1 : 0;
    SetCheck(layout_.continuous, continuous);
    // The picture for "on" directly follows the one for "off", so the 0 or 1 just computed selects
    // 268 or 269.
    SetPicture(layout_.continuous_picture, kStrokePictureOff + continuous);
  }
  for (const auto& [id, suffix] : kTrailChecks) SetCheck(id, ShortSetting(Key(suffix)) != 0);
}

void StrokeToolDialog::OnToolCommand(int id) {
  if (id == layout_.vary_size || id == layout_.vary_ink) {
    // The bit of this check box on the stored bits: the two never undo each other.
    const std::int16_t bit = id == layout_.vary_size ? 1 : 2;
    const std::int16_t variance = ShortSetting(Key("PressureVariance"));
    // With 3 stored, clearing the size box gives 3 & ~1 = 2 and ink stays on; checking it again
    // gives 2 | 1 = 3.
    SetIntSetting(Key("PressureVariance"),
                  static_cast<std::int16_t>(IsChecked(id) ? (variance | bit) : (variance & ~bit)));
  } else if (layout_.continuous && id == layout_.continuous) {
    const int state = IsChecked(id) ? 1 : 0;
    SetIntSetting(Key("ContinuousStroke"), static_cast<std::int16_t>(state));
    SetPicture(layout_.continuous_picture, kStrokePictureOff + state);
  } else if (id == kActionEnvelope) {
    // The envelope button opens nothing in this class; it calls a callback of the context if one
    // has been set.
    if (GetToolDialogContext().action_envelope) GetToolDialogContext().action_envelope();
  } else {
    for (const auto& [check, suffix] : kTrailChecks) {
      if (id == check) SetIntSetting(Key(suffix), IsChecked(id) ? 1 : 0);
    }
  }
}

void StrokeToolDialog::OnNumberField(int id, int) {
  for (const Field& field : fields_) {
    if (field.spec.edit_id != id) continue;
    // A text that is no number within the field's range writes nothing
    // (a sample time of 0 would be a timer of no period): the field shows
    // the setting again.
    auto* edit = qobject_cast<QLineEdit*>(Control(id));
    const std::optional<std::int32_t> value = edit ? palettes::ReadLong(edit->text().toStdString()) : std::nullopt;
    if (!value || *value < field.spec.minimum || *value > field.spec.maximum) {
      // Restores the whole dialog from the settings, not just this field. Typing 300 where 200 is
      // the maximum therefore brings the stored number back.
      UpdateFromSettings();
      return;
    }
    // Percentage fields are stored as fractions, so 45 is written as 0.45; the others are stored
    // as whole numbers.
    if (field.spec.percent)
      SetRealSetting(field.key, static_cast<double>(*value) * 0.01);
    else
      SetIntSetting(field.key, static_cast<std::int16_t>(*value));
    return;
  }
}

void StrokeToolDialog::OnSlider(int code) {
  auto* slider = qobject_cast<palettes::WispSlider*>(Control(layout_.slider));
  if (!slider) return;
  // An arrow moves the slider by one and is then stored at once. Other notifications return
  // without writing, so a drag produces a single change when the slider is released.
  if (code == palettes::kSliderLeftStep) {
    slider->SetPos(slider->GetPos() - 1, true);
  } else if (code == palettes::kSliderRightStep) {
    slider->SetPos(slider->GetPos() + 1, true);
  } else if (code != palettes::kSliderRelease) {
    return;
  }
  SetIntSetting(Key("PressureSensitivity"), static_cast<std::int16_t>(slider->GetPos()));
}

PaintbrushPropertiesDialog::PaintbrushPropertiesDialog(int template_id)
    : StrokeToolDialog(template_id, kPaintbrushLayout) {
  // The distance between samples exists only for this tool, so it is added to the common fields
  // and is then attached, shown and checked with them.
  AddField({kSampleDistance, kSampleDistanceBar, "paintSampleDistance", 1, 100, false});
}

void PaintbrushPropertiesDialog::RefreshControls() {
  const std::int16_t sample = ShortSetting("paintSampleType");
  // The radios are touched only when the right one is not yet checked, and a stored value outside
  // 0 to 2 leaves them alone.
  if (sample >= 0 && sample <= 2 && !IsChecked(kSampleRadios[sample])) {
    for (int i = 0; i < 3; ++i) SetCheck(kSampleRadios[i], i == sample);
  }
  StrokeToolDialog::RefreshControls();
}

void PaintbrushPropertiesDialog::OnToolCommand(int id) {
  for (int i = 0; i < 3; ++i) {
    if (id == kSampleRadios[i]) {
      // Only the radio that gained the check writes. The return applies in both cases, so the base
      // class never sees these ids.
      if (IsChecked(id)) SetIntSetting("paintSampleType", static_cast<std::int16_t>(i));
      return;
    }
  }
  StrokeToolDialog::OnToolCommand(id);
}

AirbrushPropertiesDialog::AirbrushPropertiesDialog(int template_id) : StrokeToolDialog(template_id, kAirbrushLayout) {}

SplatterPropertiesDialog::SplatterPropertiesDialog(int template_id) : StrokeToolDialog(template_id, kSplatterLayout) {
  // Brush size gets the same range check as the other fields: a text outside 2 to 200 is refused
  // and the stored size shown again.
  AddField({kSplatterDiameter, kSplatterDiameterBar, "splatterBrushSize", 2, 200, false});
}

void SplatterPropertiesDialog::RefreshControls() {
  SetCheck(kSplatterStyle, ShortSetting("splatterBrushStyle") != 0);
  StrokeToolDialog::RefreshControls();
}

void SplatterPropertiesDialog::OnToolCommand(int id) {
  // The style box is known only to this class; other ids go on to the common stroke handling.
  if (id == kSplatterStyle) {
    SetIntSetting("splatterBrushStyle", IsChecked(id) ? 1 : 0);
    return;
  }
  StrokeToolDialog::OnToolCommand(id);
}

// The registry's factories.

void RegisterToolPropertiesDialogs() {
  using palettes::RegisterToolPropertiesDialog;
  // A page added to either table is registered by these loops without further code. Dialogs with a
  // class of their own need a line below, because an id with no factory cannot be opened.
  for (const SlipPage& page : SlipPages())
    RegisterToolPropertiesDialog(page.template_id, ToolPropertiesDialog::Make<SlipToolDialog>);
  for (const ShapePage& page : ShapePages())
    RegisterToolPropertiesDialog(page.template_id, ToolPropertiesDialog::Make<ShapeToolDialog>);
  RegisterToolPropertiesDialog(193, ToolPropertiesDialog::Make<FloatingSelectionDialog>);
  RegisterToolPropertiesDialog(126, ToolPropertiesDialog::Make<PaintbrushPropertiesDialog>);
  RegisterToolPropertiesDialog(129, ToolPropertiesDialog::Make<AirbrushPropertiesDialog>);
  RegisterToolPropertiesDialog(132, ToolPropertiesDialog::Make<SplatterPropertiesDialog>);
  RegisterSpriteToolDialog();
  RegisterToolPropertiesDialog(kTextToolTemplate, ToolPropertiesDialog::Make<TextToolDialog>);
}

}  // namespace mosaro::dialogs
