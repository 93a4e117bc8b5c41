/*
 * Draws and drives the small controls that show the current ink, intensity, colours, brush, tool
 * option and gradient. Settings flow in through the shared PaletteContext: an UpdateFromSettings
 * method reads them, compares them with what the control last showed and refreshes it where they
 * differ. User actions flow out through the Change functions, the environment and colour palettes,
 * or commands sent to the main window. The tool indicator runs on a chain of lookups: tool name to
 * option, option and value to state number, value to next value. The combo boxes block their
 * signals while they rebuild or reset their rows.
 */
#include "palettes/environment_controls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include "actions/setting_commands.h"
#include "core/com_ptr.h"
#include "core/exceptions.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/ink.h"
#include "core/interfaces/settings.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/string_list.h"
#include "palettes/brush_pictures.h"
#include "palettes/color_palette.h"
#include "palettes/color_rows.h"
#include "palettes/environment_palette.h"
#include "palettes/palette_window.h"
#include "palettes/wisp_slider.h"
#include "platform/ui/command_items.h"
#include "platform/ui/document.h"
#include "resources/pictures.h"
#include "resources/program_resources.h"
#include "views/drawing_utilities.h"
#include "views/main_frame.h"
#include "views/status_bar.h"

namespace mosaro::palettes {
namespace {

constexpr std::int16_t kInkDescription = 1;
constexpr std::int16_t kInkUsesColor = 3;
constexpr std::int16_t kInkIntensityRange = 6;
constexpr int kBackgroundCommand = 33065;
constexpr int kToolPropertiesCommand = 30085;
constexpr int kFieldPrompt = 58064;
constexpr int kColorPrompt = 58067;
constexpr int kBrushPrompt = 58068;

void Prompt(int id) {
  if (views::WispStatBar* bar = MainStatusBar()) bar->SetStatusPrompt(id, false);
}

// Does nothing when there is no main frame, so callers need no check of their own.
void SendToMainWindow(CommandId id) {
  if (views::CMainFrame* frame = views::CMainFrame::Get()) ui::RunCommandFrom(*frame, id);
}

ColorRef Ref(RGBColor c) { return ui::Rgb(c.red, c.green, c.blue); }

// True for a left press with at least one of Alt, Shift or Control held. The indicators arm their
// release action on this, so a plain press leaves them unarmed.
bool ModifiedPress(const QMouseEvent* e) {
  return e->button() == Qt::LeftButton &&
         (e->modifiers() & (Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier));
}

// The current ink's intensity range and scale.
struct IntensityRange {
  // These defaults map raw 0..255 to a shown 0..100 and serve whenever the ink gives no usable
  // range.
  int minimum = 0;
  int maximum = 255;
  float scale = 100.0f / 255.0f;
};

// Takes minimum, maximum and scale from the ink together or not at all, so a default never mixes
// with an ink's own value. A missing host or ink, a query that returns 0, a scale of zero or less,
// or an empty range leaves the defaults.
IntensityRange RangeOf(IAppHost* host) {
  IntensityRange range;
  if (!host) return range;
  ComPtr<IInkInstance> ink(host->GetCurrentInk());
  InkInfo info;
  if (ink && ink->GetInfo(kInkIntensityRange, &info) != 0 && info.scale > 0 && info.maximum > info.minimum) {
    range.minimum = info.minimum;
    range.maximum = info.maximum;
    range.scale = info.scale;
  }
  return range;
}

// Scales a raw intensity to the number shown, rounding halves up for values that are not negative.
// With the default scale raw 128 gives 50.2 + 0.5, cut to 50, and raw 255 gives 100.
int Display(int raw, float scale) { return static_cast<int>(raw * static_cast<double>(scale) + 0.5); }

// The bitmap of a quick-option state centred on the face, stretched to fit
// when larger; letters of ours when the picture cannot be had.
QImage StatePicture(int state, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor(200, 200, 200));
  QPainter p(&image);
  QImage bitmap;
  // A state without a picture row skips the load. One whose resource fails to load leaves the
  // bitmap null too, so both end in the drawn substitute below.
  if (FindPictureRow(PictureKind::kIndicator, state)) {
    try {
      bitmap = ProgramBitmap(std::to_string(state));
    } catch (const CResourceException&) {
    }
  }
  if (!bitmap.isNull()) {
    // Limits width and height separately, so proportions can change. A 24 by 16 bitmap in a 20 by
    // 20 face becomes 20 by 16, placed at (0, 2).
    const QSize shown = bitmap.size().boundedTo(size);
    p.drawImage(QRect(QPoint((size.width() - shown.width()) / 2, (size.height() - shown.height()) / 2), shown), bitmap);
    return image;
  }
  const QRect r = image.rect().adjusted(3, 3, -4, -4);
  p.setPen(Qt::black);
  switch (state) {
    case 270: p.fillRect(r, Qt::black); break;  // fill
    case 272: p.drawRect(r); break;             // outline
    default: {
      // A state outside this chain gets an empty text and so shows as the plain grey face.
      const char* text = state == 264   ? "A+"
                         : state == 266 ? "B+"
                         : state == 265 ? "A"
                         : state == 267 ? "B"
                         : state == 271 ? "N"
                         : state == 268 ? "..."
                         : state == 269 ? "~"
                         : state == 273 ? "Lp"
                         : state == 274 ? "PP"
                         : state == 275 ? "St"
                         : state == 276 ? "Sx"
                                        : "";
      QFont font = p.font();
      font.setPixelSize(std::max(6, size.height() - 6));
      p.setFont(font);
      p.drawText(image.rect(), Qt::AlignCenter, QString::fromLatin1(text));
    }
  }
  return image;
}

}  // namespace

// Quick options.

QuickOption QuickOptionOf(const std::string& tool) {
  // Pairs a tool's name, as the "shaper" setting holds it, with the kind of its option and the
  // setting key that stores the value. Names are compared exactly, case included.
  static const std::pair<const char*, QuickOption> table[] = {
      {"Marquee Selection", {QuickKind::kKeyOut, "marqueeSlip"}},
      {"Lasso Selection", {QuickKind::kKeyOut, "lassoSlip"}},
      {"Wand Selection", {QuickKind::kExpand, "wandSlip"}},
      {"Flood Fill", {QuickKind::kExpand, "floodFillSlip"}},
      {"Edge Fill", {QuickKind::kExpand, "edgeFillSlip"}},
      {"Paintbrush", {QuickKind::kContinuous, "paintContinuousStroke"}},
      {"Airbrush", {QuickKind::kContinuous, "airBrushContinuousStroke"}},
      {"Sprite", {QuickKind::kSprite, "spriteLoopType"}},
      {"Rectangle", {QuickKind::kOutlineMode, "rectangleOutlineMode"}},
      {"Text", {QuickKind::kOutlineMode, "textOutlineMode"}},
      {"Ellipse", {QuickKind::kPaintStyle, "ellipsePaintStyle"}},
      {"RegularPolygon", {QuickKind::kPaintStyle, "regularPolygonPaintStyle"}},
      {"Polygon", {QuickKind::kPaintStyle, "polygonPaintStyle"}},
      {"HermiteClosedCurve", {QuickKind::kPaintStyle, "hermiteClosedCurvePaintStyle"}},
      {"Star", {QuickKind::kPaintStyle, "starPaintStyle"}},
  };
  for (const auto& [name, option] : table) {
    if (tool == name) return option;
  }
  // A tool without an entry gets a default option. Callers test its kind against kNone before they
  // use the key.
  return {};
}

// Turns a setting's value into the number that selects the indicator's picture and its popup. 0
// means the value has no state: the tool indicator then draws no picture and ignores clicks.
int QuickState(QuickKind kind, int value) {
  switch (kind) {
    case QuickKind::kKeyOut: return value == 0 ? 271 : value == 1 ? 265 : value == 2 ? 267 : 0;
    case QuickKind::kExpand: return value == 1 ? 264 : value == 2 ? 266 : 0;
    case QuickKind::kContinuous: return value == 0 ? 268 : 269;
    case QuickKind::kSprite: return value == 0 ? 273 : value == 1 ? 274 : value == 3 ? 275 : value == 2 ? 276 : 0;
    case QuickKind::kOutlineMode: return value != 0 ? 272 : 270;
    // Runs the opposite way to kOutlineMode: here 0 is the outline state 272 and any other value
    // the fill state 270, whereas an outline mode of 0 is fill.
    case QuickKind::kPaintStyle: return value != 0 ? 270 : 272;
    default: return 0;
  }
}

// Gives the value a Shift click moves to, or nothing when the current value is outside the cycle,
// so that an unexpected setting is left as it is.
std::optional<int> NextQuickValue(QuickKind kind, int value) {
  switch (kind) {
    case QuickKind::kKeyOut:
      if (value >= 0 && value <= 2) return (value + 1) % 3;
      return std::nullopt;
    case QuickKind::kExpand:
      if (value == 1) return 2;
      if (value == 2) return 1;
      return std::nullopt;
    case QuickKind::kContinuous:
    case QuickKind::kOutlineMode:
    case QuickKind::kPaintStyle:
      if (value == 0) return 1;
      if (value == 1) return 0;
      return std::nullopt;
    case QuickKind::kSprite: {
      // Indexed by the current value. The order 0, 1, 3, 2 makes QuickState step through 273, 274,
      // 275 and 276 in sequence, so this table and the kSprite case there must change together.
      static const int next[] = {1, 3, 0, 2};  // 0 -> 1 -> 3 -> 2 -> 0
      if (value >= 0 && value <= 3) return next[value];
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

int QuickPrompt(QuickKind kind) {
  switch (kind) {
    case QuickKind::kKeyOut: return 58107;
    case QuickKind::kExpand: return 58108;
    case QuickKind::kContinuous: return 58122;
    case QuickKind::kSprite: return 58123;
    case QuickKind::kOutlineMode:
    case QuickKind::kPaintStyle: return 58106;
    default: return 58109;
  }
}

// Works from the state, not the kind. Outline mode and paint style share states 270 and 272 and
// therefore share popup 9; state 0 and any unlisted number fall through to 11.
int QuickPopup(int state) {
  if (state == 264 || state == 266) return 7;
  if (state == 265 || state == 267 || state == 271) return 6;
  if (state == 268 || state == 269) return 8;
  if (state == 270 || state == 272) return 9;
  if (state >= 273 && state <= 276) return 10;
  return 11;
}

// Ink list.

CInkComboBox::CInkComboBox(QWidget* parent, PaletteContext& context)
    : ListOnDemandComboBox(parent), context_(context) {
  setObjectName("InkList");
  // Qt emits activated for a choice by the user and not for setCurrentIndex, so resetting the row
  // in code does not come back into Choose.
  connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) { Choose(index); });
  connect(this, qOverload<int>(&QComboBox::highlighted), this, [this](int index) {
    // The row number indexes entries_ directly, which works because ShowEntries builds the rows
    // from entries_ in the same order.
    if (!context_.host || index < 0 || index >= static_cast<int>(entries_.size())) return;
    IInkRegistry* registry = context_.host->GetInkRegistry();
    // An ink is created just to ask for its description, so passing over a row shows help in the
    // status bar without changing the current ink.
    ComPtr<IInkInstance> ink(registry ? registry->CreateInk(entries_[static_cast<std::size_t>(index)]) : nullptr);
    InkInfo info;
    if (ink && ink->GetInfo(kInkDescription, &info) != 0 && info.text)
      if (views::WispStatBar* bar = MainStatusBar()) bar->SetStatusText(info.text, true);
  });
}

// Without a host or registry, or when the registry returns no list, InitialInkList is given no
// names and works from the remembered inks alone.
void CInkComboBox::Fill(std::vector<std::string>& remembered) {
  std::vector<std::string> names;
  if (IInkRegistry* registry = context_.host ? context_.host->GetInkRegistry() : nullptr) {
    CStringListPtr list(registry->GetInkNames());
    for (int i = 0; list && i < list->GetCount(); ++i) names.push_back(list->GetAt(i));
  }
  entries_ = InitialInkList(std::move(names), remembered);
  ShowEntries();
}

void CInkComboBox::ShowEntries() {
  // Clearing and refilling would otherwise emit index changes for rows that are only half built.
  const QSignalBlocker block(this);
  clear();
  for (const std::string& e : entries_) addItem(QString::fromStdString(e));
  // Row 0 stands for the current ink; the other methods rely on this and bring the selection back
  // to it.
  setCurrentIndex(0);
}

std::vector<std::string> CInkComboBox::RecentInks() const {
  // The recent inks sit at the front of entries_. The smaller of the two counts keeps the end
  // iterator inside a list shorter than kRecentInkCount.
  const std::size_t n = std::min<std::size_t>(kRecentInkCount, entries_.size());
  return std::vector<std::string>(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(n));
}


void CInkComboBox::Choose(int index) {
  if (index < 0 || index >= static_cast<int>(entries_.size()) || !context_.host) return;
  // A copy, so the name stays intact if entries_ is reordered while the ink changes.
  const std::string name = entries_[static_cast<std::size_t>(index)];
  IInkRegistry* registry = context_.host->GetInkRegistry();
  if (registry && registry->FindInk(name)) {
    ChangeInk(context_.host, name);
    UpdateFromSettings();
  } else {
    // The registry does not know this ink, so the setting stays and the list goes back to the
    // current ink in row 0.
    setCurrentIndex(0);
  }
}

void CInkComboBox::UpdateFromSettings() {
  const std::string ink = context_.GetString("ink");
  // The rows are rebuilt only when PromoteRecentInk reports a change. An empty setting leaves the
  // list alone.
  if (!ink.empty() && PromoteRecentInk(entries_, ink)) ShowEntries();
  // The user may have picked a row whose ink was already in first place, in which case no rebuild
  // has reset the selection.
  if (currentIndex() != 0) {
    const QSignalBlocker block(this);
    setCurrentIndex(0);
  }
  // Runs on every update, even when the list did not change, because the ink's properties can
  // differ under the same name.
  if (context_.update_ink_properties) context_.update_ink_properties();
}

// Intensity field.

CIntensityNumberParsedEdit::CIntensityNumberParsedEdit(QWidget* parent, PaletteContext& context)
    : NumberParsedEdit(parent), context_(context) {
  setObjectName("IntensityField");
  SubclassEdit(3001, parent, 0, 100);
  setMaxLength(3);
  connect(this, &ValueEdit::enterAccepted, this, [this](int) {
    if (context_.environment) context_.environment->ApplyIntensityField();
  });
  // Qt emits editingFinished both for Return and when the focus leaves. The focus test keeps this
  // to the second case, as enterAccepted already applies the value for Enter.
  connect(this, &QLineEdit::editingFinished, this, [this] {
    if (context_.environment && !hasFocus()) context_.environment->ApplyIntensityField();
  });
}

// The slider becomes a child of the field's parent, so slider_rect is in the parent's coordinates
// and Qt deletes the slider with that parent. A false result means Attach failed and no
// notifications are connected.
bool CIntensityNumberParsedEdit::CreateSlider(const QRect& slider_rect) {
  slider_ = new WispSlider(parentWidget());
  slider_->setObjectName("IntensitySlider");
  slider_->setGeometry(slider_rect);
  if (!slider_->Attach(0, 100, false)) return false;
  connect(slider_, &WispSlider::notify, this, [this](int code, int value) {
    // Calls the base SetValue on purpose: the override would also move the slider, which is the
    // source of this value. Drags and steps just show the number; the release below applies it.
    if (code == kSliderDrag || code == kSliderRelease || code == kSliderLeftStep || code == kSliderRightStep)
      NumberParsedEdit::SetValue(value);
    if (code == kSliderRelease && context_.environment) context_.environment->ApplyIntensityField();
  });
  return true;
}

// Shows a value that comes from the settings and keeps the slider level with it. A value outside
// the current range is dropped without a change, so SetRange has to come first when both change.
void CIntensityNumberParsedEdit::SetValue(std::int32_t value) {
  if (value < Minimum() || value > Maximum()) return;
  NumberParsedEdit::SetValue(value);
  AcceptValue();
  // Marks the text as not typed by the user. HandleKey and OnBadInput read this mark to decide
  // whether a key belongs to the field or to the main window.
  setModified(false);
  if (slider_) slider_->SetPos(value, true);
}

void CIntensityNumberParsedEdit::SetRange(std::int32_t minimum, std::int32_t maximum) {
  NumberParsedEdit::SetRange(minimum, maximum);
  if (slider_) slider_->SetRange(minimum, maximum, true);
}

// Returns -1 for text that is not a number. UpdateFromSettings then sees a mismatch with a shown
// value of 0 or more and rewrites the field, while HandleKey leaves the slider where it is.
std::int32_t CIntensityNumberParsedEdit::ReadField() const {
  const std::optional<std::int32_t> value = ReadLong(text().toStdString());
  return value ? *value : -1;
}

void CIntensityNumberParsedEdit::UpdateFromSettings() {
  const IntensityRange range = RangeOf(context_.host);
  const int minimum = Display(range.minimum, range.scale);
  const int maximum = Display(range.maximum, range.scale);
  // Stays 0 when the ink settings are absent, are not a table, or hold no short named "intensity".
  int raw = 0;
  ISettingValue* settings = context_.host ? context_.host->GetSettingObject("inkSettings") : nullptr;
  if (ISettingsTable* ink = settings && settings->GetType() == SettingType::kTable ? settings->GetTable() : nullptr) {
    ISettingValue* value = ink->Lookup("intensity");
    if (value && value->GetType() == SettingType::kShort) raw = value->GetShort();
  }
  const int shown = Display(raw, range.scale);
  // Must come before SetValue. With an old range of 0..50 and a new one of 0..100, a shown value
  // of 80 would otherwise be rejected.
  if (Minimum() != minimum || Maximum() != maximum) SetRange(minimum, maximum);
  // A pending edit is overwritten even if its number matches, which also clears the modified mark.
  if (shown != ReadField() || isModified()) {
    SetValue(shown);
  } else if (slider_ && slider_->GetPos() != shown) {
    // The text is already right but the slider has moved away from it, so just the slider is set.
    slider_->SetPos(shown, true);
  }
}

// Notes the key before the base class handles it, because OnBadInput receives no arguments and
// needs to know which key was refused. Working in event() also catches Tab, which Qt deals with
// before keyPressEvent.
bool CIntensityNumberParsedEdit::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    last_key_ = key->key();
    last_modifiers_ = key->modifiers();
  }
  return NumberParsedEdit::event(event);
}

// Looks the key up in the program's accelerator table and runs the first match on the main frame.
// False means that no command was sent: no table, no frame or no match.
bool CIntensityNumberParsedEdit::RunAccelerator(int key, Qt::KeyboardModifiers modifiers) {
  const std::vector<ui::Accelerator>* table = ProgramResources().FindAccelerators(ui::ResourceName(30));
  views::CMainFrame* frame = views::CMainFrame::Get();
  if (!table || !frame) return false;
  // The keypad flag is removed so that a keypad key matches a table entry written for the ordinary
  // key.
  const QKeyCombination pressed(modifiers & ~Qt::KeypadModifier, static_cast<Qt::Key>(key));
  for (const ui::Accelerator& a : *table) {
    const QKeySequence keys(QString::fromStdString(a.keys), QKeySequence::PortableText);
    // Compares just the first chord of an entry and passes over entries that Qt cannot parse.
    if (keys.isEmpty() || keys[0] != pressed) continue;
    ui::RunCommandFrom(*frame, static_cast<CommandId>(a.id));
    return true;
  }
  return false;
}

// While the text is unedited, a key the field refuses is tried as a program shortcut, so shortcuts
// keep working with the focus here. Once the user has typed, it goes to the base class as bad
// input.
void CIntensityNumberParsedEdit::OnBadInput() {
  if (!isModified() && RunAccelerator(last_key_, last_modifiers_)) return;
  NumberParsedEdit::OnBadInput();
}

bool CIntensityNumberParsedEdit::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !isModified()) {
    // Return and keypad Enter both go out as Key_Return, so one table entry serves both. The key
    // counts as handled even when no accelerator matches.
    RunAccelerator(Qt::Key_Return, modifiers);
    return true;
  }
  const bool handled = NumberParsedEdit::HandleKey(key, modifiers);
  if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) && slider_) {
    // Read after the base class has dealt with the key, so the slider follows the text as it
    // stands then. Unreadable text gives -1 and is skipped.
    const std::int32_t value = ReadField();
    if (value >= 0) slider_->SetPos(value, true);
  }
  return handled;
}

// Current colour indicator.

CCurrentColorIndicator::CCurrentColorIndicator(QWidget* parent, PaletteContext& context)
    : ui::BackingWindow(parent), context_(context) {
  setObjectName("CurrentColorIndicator");
  // Without tracking, Qt reports moves only while a button is down and the status prompt would not
  // appear on hovering.
  setMouseTracking(true);
}

// Must run after a size change, since it computes both swatches and the background picture from
// the current size.
void CCurrentColorIndicator::Layout() {
  const int w = width(), h = height();
  const int m = views::DialogUnitsToPixelsY(3.0);
  const int ox = views::DialogUnitsToPixelsX(2.5), oy = views::DialogUnitsToPixelsY(2.5);
  // The corners are inclusive. For a 40 by 30 control with m = 5 and offsets of 4, b_ runs from
  // (9, 9) to (34, 24), 26 by 16, which leaves 5 pixels at the right and bottom.
  b_ = QRect(QPoint(m + ox, m + oy), QPoint(w - m - 1, h - m - 1));
  // The same size as b_ but shifted up and left by the offsets, so an L-shaped strip of it stays
  // visible. In the example it covers (5, 5) to (30, 20).
  a_ = QRect(m, m, b_.width(), b_.height());
  face_ = views::CreateGradientBitmap(w, h, kFaceColor, kHighlightColor);
  Invalidate();
}

// False without a host or ink, or when the query returns 0; the foreground swatch is then crossed
// out.
bool CCurrentColorIndicator::InkUsesColor() const {
  if (!context_.host) return false;
  ComPtr<IInkInstance> ink(context_.host->GetCurrentInk());
  InkInfo info;
  return ink && ink->GetInfo(kInkUsesColor, &info) != 0 && info.value != 0;
}

void CCurrentColorIndicator::UpdateFromSettings() {
  const RGBColor fg = context_.GetRGB("color");
  // A missing background setting and one with alpha 0 both count as no background, which OnDraw
  // shows as a dotted outline.
  const RGBAColor bg = context_.GetRGBA("backgroundColor");
  const std::optional<RGBColor> background =
      context_.HasSetting("backgroundColor") && bg.alpha != 0 ? std::optional<RGBColor>(RGBColor(bg)) : std::nullopt;
  const bool crossed = !InkUsesColor();
  // crossed_ holds what was last painted and is set in OnDraw, so it is compared here but not
  // stored.
  if (fg == foreground_ && background == background_ && crossed == crossed_) return;
  foreground_ = fg;
  background_ = background;
  Invalidate(QRect(), false);
}

// Shows a passing colour in place of the foreground without touching foreground_; passing nullopt
// brings the stored colour back. repaint() draws at once instead of waiting for the event loop.
void CCurrentColorIndicator::ShowLive(std::optional<RGBColor> color) {
  live_ = color;
  Invalidate(QRect(), false);
  repaint();
}

// Returns 0 outside the control, 3 on the visible strip of the background swatch and 1 elsewhere,
// margins included. Bit 2 marks the background: 3 & 2 is nonzero, 1 & 2 is zero.
int CCurrentColorIndicator::HitTest(QPoint p) const {
  if (!rect().contains(p)) return 0;
  if (a_.contains(p) && !b_.contains(p)) return 3;
  return 1;
}

void CCurrentColorIndicator::OnDraw(ui::DeviceContext& dc) {
  if (!face_.isNull()) {
    ui::MemoryDC face(face_);
    dc.BitBlt(rect(), &face, QPoint(0, 0), ui::kSrcCopy);
  }
  dc.SelectBrush(ui::Brush::Null());
  dc.SelectPen(ui::Pen{ui::Pen::kSolid, 1, kDarkColor});
  dc.Rectangle(rect());
  // The foreground swatch.
  views::Draw3DFrame(dc, b_, ui::Rgb(192, 192, 192), ui::Rgb(128, 128, 128), ui::Rgb(128, 128, 128),
                     ui::Rgb(192, 192, 192));
  // Inset by one pixel to keep the frame just drawn. A live colour takes precedence over the
  // stored one.
  dc.FillSolidRect(b_.adjusted(1, 1, -1, -1), Ref(live_ ? *live_ : foreground_));
  crossed_ = !InkUsesColor();
  if (crossed_) views::DrawCrossOut(dc, b_, kHighlightColor, kDarkColor);
  // The background swatch, behind the foreground one.
  dc.SaveDC();
  // The background swatch is painted second, so the overlap is cut out of the clip region to
  // protect the foreground. The SaveDC and RestoreDC pair confines this clip to the background
  // drawing.
  dc.ExcludeClipRect(b_);
  if (!background_) {
    dc.SelectBrush(ui::Brush::Null());
    // Sets every second pixel along the edges for a dotted outline: with edges at 5 and 30,
    // columns 5, 7 and so on to 29.
    for (int x = a_.left(); x <= a_.right(); x += 2) {
      dc.SetPixel(QPoint(x, a_.top()), kDarkColor);
      dc.SetPixel(QPoint(x, a_.bottom()), kDarkColor);
    }
    for (int y = a_.top(); y <= a_.bottom(); y += 2) {
      dc.SetPixel(QPoint(a_.left(), y), kDarkColor);
      dc.SetPixel(QPoint(a_.right(), y), kDarkColor);
    }
  } else {
    views::Draw3DFrame(dc, a_, ui::Rgb(128, 128, 128), ui::Rgb(192, 192, 192), ui::Rgb(192, 192, 192),
                       ui::Rgb(128, 128, 128));
    dc.FillSolidRect(a_.adjusted(1, 1, -1, -1), Ref(*background_));
  }
  dc.RestoreDC(-1);
}

void CCurrentColorIndicator::mousePressEvent(QMouseEvent* event) {
  if (ModifiedPress(event)) {
    captured_ = true;
    pressed_part_ = HitTest(event->position().toPoint());
  }
}

// Acts at the release position, so letting go outside the control cancels. The part found there
// decides between the foreground and background eyedropper; the modifier is not checked again.
void CCurrentColorIndicator::mouseReleaseEvent(QMouseEvent* event) {
  if (!captured_ || event->button() != Qt::LeftButton) return;
  captured_ = false;
  const int part = HitTest(event->position().toPoint());
  if (part == 0 || !context_.colors) return;
  context_.colors->Eyedropper((part & 2) != 0);
}

void CCurrentColorIndicator::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The visible background strip opens the background command; anywhere else edits a colour
  // through the palette.
  if (HitTest(event->position().toPoint()) == 3) {
    SendToMainWindow(kBackgroundCommand);
  } else if (context_.colors) {
    context_.colors->SetRightClickedItem(-1);
    context_.colors->EditColor();
  }
}

void CCurrentColorIndicator::mouseMoveEvent(QMouseEvent*) { Prompt(kColorPrompt); }

// Brush indicator.

CBrushIndicator::CBrushIndicator(QWidget* parent, PaletteContext& context)
    : ui::BackingWindow(parent), context_(context) {
  setObjectName("BrushIndicator");
  setMouseTracking(true);
}

bool CBrushIndicator::IsAirbrush() const { return context_.GetString("shaper") == "Airbrush"; }

// Redraws when the kind, index or one-pixel option differs from what was shown. A modified brush
// is redrawn every time, since its shape can change while its index stays the same.
void CBrushIndicator::UpdateFromSettings() {
  const bool airbrush = IsAirbrush();
  const int index = context_.GetShort(airbrush ? "airbrush" : "brush");
  IBrushLibrary* library = context_.Library();
  const bool modified =
      library && library->GetBrush(airbrush ? BrushSet::kAirbrushes : BrushSet::kBrushes, index).modified;
  const bool one_pixel = library && library->GetUseOnePixelBrush();
  if (airbrush == shown_airbrush_ && index == shown_index_ && !modified && one_pixel == shown_one_pixel_) return;
  shown_one_pixel_ = one_pixel;
  Invalidate();
  repaint();
}

void CBrushIndicator::OnDraw(ui::DeviceContext& dc) {
  dc.FillSolidRect(rect(), kFaceColor);
  views::FillDiagonalGradient(dc, rect(), kFaceColor, kHighlightColor);
  dc.SelectBrush(ui::Brush::Null());
  dc.SelectPen(ui::Pen{ui::Pen::kSolid, 1, kDarkColor});
  dc.Rectangle(rect());
  // Recorded before the early return below, so UpdateFromSettings compares with the latest paint
  // even when no brush could be drawn.
  shown_airbrush_ = IsAirbrush();
  shown_index_ = context_.GetShort(shown_airbrush_ ? "airbrush" : "brush");
  if (!context_.environment) return;
  const BrushRecord brush =
      shown_airbrush_ ? context_.environment->GetCurrentAirbrush() : context_.environment->GetCurrentBrush();
  const QRect inner = rect().adjusted(3, 2, -3, -2);
  // Rendered at the origin in the size of the inner area, with kTransparentColor as the backdrop.
  // DrawTransparentBitmap is given the same colour, so the gradient shows round the brush.
  const QImage picture = RenderBrushImage(brush, kTransparentColor, QRect(QPoint(0, 0), inner.size()));
  if (!picture.isNull()) views::DrawTransparentBitmap(dc, inner.left(), inner.top(), picture, kTransparentColor);
}

void CBrushIndicator::mousePressEvent(QMouseEvent* event) {
  if (ModifiedPress(event)) captured_ = true;
}

void CBrushIndicator::mouseReleaseEvent(QMouseEvent* event) {
  if (!captured_ || event->button() != Qt::LeftButton) return;
  captured_ = false;
  // Any of the three modifiers arms the press, but Shift must be down at the release and the
  // pointer inside for the brush to change.
  if (!rect().contains(event->position().toPoint()) || !(event->modifiers() & Qt::ShiftModifier)) return;
  const bool airbrush = IsAirbrush();
  const int count = IBrushLibrary::Count(airbrush ? BrushSet::kAirbrushes : BrushSet::kBrushes);
  // Wraps at the end of the set: with a count of 12, index 11 goes to 12 % 12 = 0.
  const int next = (context_.GetShort(airbrush ? "airbrush" : "brush") + 1) % count;
  ChangeBrushes(context_.host, airbrush, static_cast<std::int16_t>(next), nullptr, nullptr);
}

void CBrushIndicator::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && context_.environment) context_.environment->OnBrushes();
}

void CBrushIndicator::mouseMoveEvent(QMouseEvent*) { Prompt(kBrushPrompt); }

// Tool option indicator.

CToolIndicator::CToolIndicator(QWidget* parent, PaletteContext& context)
    : ui::BackingWindow(parent), context_(context) {
  setObjectName("ToolIndicator");
  setMouseTracking(true);
}

// 0 covers both a tool without a quick option and a value that QuickState does not know.
int CToolIndicator::GetState() const {
  const QuickOption option = QuickOptionOf(context_.GetString("shaper"));
  if (option.kind == QuickKind::kNone) return 0;
  return QuickState(option.kind, context_.GetShort(option.key));
}

void CToolIndicator::UpdateFromSettings() {
  if (GetState() == shown_state_) return;
  Invalidate();
  repaint();
}

void CToolIndicator::OnDraw(ui::DeviceContext& dc) {
  views::FillDiagonalGradient(dc, rect(), kFaceColor, kHighlightColor);
  dc.SelectBrush(ui::Brush::Null());
  dc.SelectPen(ui::Pen{ui::Pen::kSolid, 1, kDarkColor});
  dc.Rectangle(rect());
  // Stored even when it is 0, so the next update with an unchanged state skips the repaint.
  shown_state_ = GetState();
  if (shown_state_ == 0) return;
  const QRect inner = rect().adjusted(3, 2, -3, -2);
  const QImage picture = StatePicture(shown_state_, inner.size());
  ui::MemoryDC source(picture);
  dc.BitBlt(inner, &source, QPoint(0, 0), ui::kSrcCopy);
}

void CToolIndicator::mousePressEvent(QMouseEvent* event) {
  if (ModifiedPress(event)) captured_ = true;
}

void CToolIndicator::mouseReleaseEvent(QMouseEvent* event) {
  if (!captured_ || event->button() != Qt::LeftButton) return;
  captured_ = false;
  if (!rect().contains(event->position().toPoint()) || !(event->modifiers() & Qt::ShiftModifier)) return;
  const QuickOption option = QuickOptionOf(context_.GetString("shaper"));
  // A value without a picture cannot be clicked onwards. For "Marquee Selection" with a value of
  // 2, the state is 267, the next value (2 + 1) % 3 = 0, and the indicator then shows 271.
  if (option.kind == QuickKind::kNone || QuickState(option.kind, context_.GetShort(option.key)) == 0) return;
  const std::optional<int> next = NextQuickValue(option.kind, context_.GetShort(option.key));
  if (next) ChangeIntSetting(context_.host, option.key, static_cast<std::int16_t>(*next));
}

void CToolIndicator::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) SendToMainWindow(kToolPropertiesCommand);
}

void CToolIndicator::mouseMoveEvent(QMouseEvent*) {
  Prompt(QuickPrompt(QuickOptionOf(context_.GetString("shaper")).kind));
}

// Gradient list.

namespace {

// Paints the bands of the gradient list's items.
class GradientDelegate : public QStyledItemDelegate {
 public:
  // The box is also the Qt parent, so it deletes the delegate and box_ stays valid; the context is
  // held by reference and must outlive both.
  GradientDelegate(CGradientComboBox* box, PaletteContext& context) : QStyledItemDelegate(box), box_(box), context_(context) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect r = option.rect.adjusted(1, 1, -1, -1);
    painter->fillRect(option.rect, Qt::white);
    // Row 0 is the gradient from the settings, row 1 the dividing line, and row n from 2 on the
    // library's gradient n - 2.
    const int item = index.row();
    if (item == 1) {
      painter->setPen(Qt::black);
      painter->drawLine(r.left() + 2, r.center().y(), r.right() - 2, r.center().y());
      return;
    }
    std::optional<GradientRecord> gradient;
    if (item == 0) {
      gradient = box_->SettingsGradient();
    } else if (IBrushLibrary* library = context_.Library(); library && item - 2 < IBrushLibrary::kGradientCount) {
      gradient = library->GetGradient(item - 2);
    }
    // Without a library, or past its last gradient, the row stays white.
    if (!gradient) return;
    PaintBand(painter, r, *gradient, (option.state & QStyle::State_Selected) != 0);
  }

  // Static, so the combo box can paint its closed face with the same code.
  static void PaintBand(QPainter* painter, const QRect& r, const GradientRecord& g, bool selected) {
    const QImage band = MakeGradientBitmap(QRect(QPoint(0, 0), r.size()), 0, g);
    if (!band.isNull()) painter->drawImage(r.topLeft(), band);
    if (selected) {
      // The selection frame takes the inverse of the average end colour to stand out: two black
      // ends give a white frame, two white ends a black one.
      painter->setPen(QPen(QColor(255 - (g.start.red + g.end.red) / 2, 255 - (g.start.green + g.end.green) / 2,
                                  255 - (g.start.blue + g.end.blue) / 2),
                           2));
      painter->drawRect(r.adjusted(1, 1, -1, -1));
    }
  }

 private:
  CGradientComboBox* box_;
  PaletteContext& context_;
};

}  // namespace

CGradientComboBox::CGradientComboBox(QWidget* parent, PaletteContext& context)
    : ListOnDemandComboBox(parent), context_(context) {
  setObjectName("GradientList");
  // The rows carry no text because the delegate paints them. Ten rows are the settings' gradient,
  // the dividing line and places for library gradients 0 to 7.
  for (int i = 0; i < 10; ++i) addItem(QString());
  setCurrentIndex(0);
  setMaxVisibleItems(12);
  connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) { Choose(index); });
}

void CGradientComboBox::showPopup() {
  // Setting the drawing makes the list, so it waits for the list's first showing.
  if (!bands_) {
    // Set once, so later openings keep the same delegate.
    bands_ = true;
    setItemDelegate(new GradientDelegate(this, context_));
  }
  ListOnDemandComboBox::showPopup();
}

// Builds a gradient record from the separate settings, so it can be painted and compared like one
// from the library.
GradientRecord CGradientComboBox::SettingsGradient() const {
  RGBAColor left = context_.GetRGBA("gradientLeft");
  RGBAColor right = context_.GetRGBA("gradientRight");
  const int type = context_.GetShort("gradientType");
  left.Premultiply();
  right.Premultiply();
  GradientRecord g;
  g.start = left;
  g.end = right;
  g.start_level = 255;
  g.end_level = 255;
  // Bit 0 of the type is the interpolation and bit 1 the direction: type 2 gives interpolation 0
  // and direction 1, type 3 gives 1 for both.
  g.interpolation = static_cast<std::int16_t>(type & 1);
  g.direction = static_cast<std::int16_t>((type >> 1) & 1);
  return g;
}

void CGradientComboBox::Choose(int index) {
  // The dividing line is no choice, so the row that was selected before comes back and no setting
  // changes.
  if (index == 1) {
    const QSignalBlocker block(this);
    setCurrentIndex(previous_);
    return;
  }
  previous_ = index;
  // Row 0 already stands for the settings' gradient, so choosing it has nothing to apply.
  if (index <= 0 || !context_.host) return;
  IBrushLibrary* library = context_.Library();
  if (!library || index - 2 >= IBrushLibrary::kGradientCount) return;
  ChangeGradient(context_.host, library->GetGradient(index - 2));
  if (context_.update_ink_properties) context_.update_ink_properties();
}

void CGradientComboBox::UpdateFromSettings() {
  const int found = context_.environment ? context_.environment->FindCurrentGradientIndex() : -1;
  // Moves the library index past the two leading rows: gradient 3 is row 5, and no match selects
  // row 0.
  const int wanted = found < 0 ? 0 : found + 2;
  if (currentIndex() != wanted) {
    const QSignalBlocker block(this);
    setCurrentIndex(wanted);
    // Kept in step with the row set here, so a later click on the dividing line returns to it.
    previous_ = wanted;
    update();
    return;
  }
  const GradientRecord now = SettingsGradient();
  // The row can stay the same while the colours change, as when one unmatched gradient replaces
  // another in row 0. Comparing the records catches this.
  if (!cached_ || !(*cached_ == now)) {
    cached_ = now;
    update();
  }
}

void CGradientComboBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // Draws the frame and arrow by style and leaves the label out, as the band painted in the edit
  // field takes its place.
  option.currentText.clear();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  // The closed face always shows the settings' gradient.
  GradientDelegate::PaintBand(&painter, field.adjusted(1, 1, -1, -1), SettingsGradient(), false);
}

}  // namespace mosaro::palettes
