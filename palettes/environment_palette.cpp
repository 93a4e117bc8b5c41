#include "palettes/environment_palette.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QWindow>

#include "actions/setting_commands.h"
#include "core/exceptions.h"
#include "core/interfaces/app_host.h"
#include "core/settings_table.h"
#include "palettes/brush_pictures.h"
#include "palettes/color_rows.h"
#include "palettes/environment_controls.h"
#include "palettes/wisp_slider.h"
#include "platform/ui/command_items.h"
#include "platform/ui/document.h"
#include "platform/ui/menu_builder.h"
#include "resources/program_resources.h"
#include "views/drawing_utilities.h"
#include "views/main_frame.h"

namespace mosaro::palettes {
namespace {

constexpr int kFirstSwatchRow = 61319;
constexpr int kPanelPrompt = 58062;
constexpr int kControlMenu = 104;
constexpr int kMaxBrushSide = 60;

// The quick-option commands: which kind of option, and the value each sets.
struct QuickCommand {
  CommandId id;
  QuickKind kind;
  int value;
};
constexpr QuickCommand kQuickCommands[] = {
    {33081, QuickKind::kKeyOut, 0},      {33082, QuickKind::kKeyOut, 1},     {33083, QuickKind::kKeyOut, 2},
    {33084, QuickKind::kExpand, 1},      {33085, QuickKind::kExpand, 2},     {33086, QuickKind::kContinuous, 0},
    {33087, QuickKind::kContinuous, 1},  {33088, QuickKind::kOutlineMode, 1}, {33089, QuickKind::kOutlineMode, 0},
    {33093, QuickKind::kSprite, 0},      {33094, QuickKind::kSprite, 1},     {33095, QuickKind::kSprite, 3},
    {33096, QuickKind::kSprite, 2},
};

}  // namespace

// The swatches.

CEnvironmentColorPalette::CEnvironmentColorPalette(QWidget* parent, PaletteContext& context)
    : CWispColorPalette(parent, context) {
  setWindowFlags(Qt::Widget);
  setObjectName("EnvironmentSwatches");
}

bool CEnvironmentColorPalette::SetupCells(int cell_width, int cell_height, int count, int columns, int side,
                                          std::vector<std::string>& remembered) {
  if (columns <= 0 || count <= 0) return false;
  const int rows = (count + columns - 1) / columns;
  std::vector<std::string> texts;
  if (static_cast<int>(remembered.size()) >= rows) {
    texts.assign(remembered.begin(), remembered.begin() + rows);
    remembered.clear();
  } else {
    for (int r = 0; r < rows; ++r) {
      const std::optional<std::string> text = ProgramResources().Strings().Find(kFirstSwatchRow + r);
      if (!text) return false;
      texts.push_back(*text);
    }
  }
  geometry_.columns = columns;
  for (int r = 0; r < rows; ++r) ParseRowColors(r, texts[static_cast<std::size_t>(r)]);
  items_.resize(static_cast<std::size_t>(count));
  ApplyLayout(side, columns, cell_width, cell_height);
  return true;
}

void CEnvironmentColorPalette::ExchangeColors(std::vector<RGBColor>& colors, int count, int direction) {
  const int n = std::min({count, ItemCount(), static_cast<int>(colors.size())});
  for (int i = 0; i < n; ++i) {
    if (direction == 1) {
      SetSwatchColor(i, colors[static_cast<std::size_t>(i)], false);
    } else {
      colors[static_cast<std::size_t>(i)] = SwatchColor(i);
    }
  }
}

// The palette.

CWispEnvironmentPalette::CWispEnvironmentPalette(QWidget* owner, PaletteContext& context)
    : CWispPalette(owner), context_(context) {
  setObjectName("EnvironmentPalette");
  setWindowTitle("Paint Control Panel");
  AddCommands();
}

CWispEnvironmentPalette::~CWispEnvironmentPalette() = default;

bool CWispEnvironmentPalette::CreateChildren(int side, std::vector<std::string>& remembered_rows,
                                             std::vector<std::string>& recent_inks) {
  int w = views::DialogUnitsToPixelsX(52.0);
  const int h = views::DialogUnitsToPixelsY(60.0);
  int cell_width = w - 2 * Border();
  const int cell_height = h - Border();
  while (cell_width % 8 != 0) {
    ++cell_width;
    ++w;
  }
  geometry_.side = side;
  geometry_.columns = 1;
  geometry_.cell_width = cell_width;
  geometry_.cell_height = cell_height;
  font_ = QFont(QStringLiteral("MS Sans Serif"));
  font_.setPixelSize(8);
  font_.setStyleHint(QFont::SansSerif);
  setFont(font_);
  const QRect grid = GetGridRect();
  // Edges as l, t, r, b (right and bottom exclusive), as laid out.
  const auto rect_of = [](int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); };

  ink_list_ = new CInkComboBox(this, context_);
  ink_list_->setFont(font_);
  const int row = std::max(ink_list_->sizeHint().height(), QFontMetrics(font_).height() + 6);
  const int ink_l = grid.left() - 1, ink_t = grid.top() - 1, ink_r = grid.left() + grid.width();
  const int ink_b = ink_t + row;
  ink_list_->setGeometry(rect_of(ink_l, ink_t, ink_r, ink_b));
  ink_list_->Fill(recent_inks);
  recent_inks_ = ink_list_->RecentInks();

  intensity_ = new CIntensityNumberParsedEdit(this, context_);
  intensity_->setFont(font_);
  const int field_r = ink_r - 1, field_l = field_r - views::DialogUnitsToPixelsX(12.0);
  const int field_t = ink_b + 1, field_b = field_t + row - 5;
  intensity_->setGeometry(rect_of(field_l, field_t, field_r, field_b));
  if (!intensity_->CreateSlider(rect_of(ink_l, field_t - 2, field_l, field_b + 1))) return false;

  const int third = (ink_r - ink_l) / 3;
  const int ind_t = field_b + 1 - 1, ind_b = ind_t + views::DialogUnitsToPixelsY(16.0);
  brush_indicator_ = new CBrushIndicator(this, context_);
  brush_indicator_->setGeometry(rect_of(ink_l, ind_t, ink_l + third, ind_b));
  tool_indicator_ = new CToolIndicator(this, context_);
  tool_indicator_->setGeometry(rect_of(ink_r - third, ind_t, ink_r, ind_b));
  color_indicator_ = new CCurrentColorIndicator(this, context_);
  color_indicator_->setGeometry(rect_of(ink_l + third - 1, ind_t, ink_r - third + 1, ind_b));
  color_indicator_->Layout();

  gradients_ = new CGradientComboBox(this, context_);
  gradients_->setFont(font_);
  const int grad_t = ind_b - 1;
  gradients_->setGeometry(rect_of(ink_l, grad_t, ink_r, grad_t + row));

  // The swatches take the rest of the cell; with a large dialog font the
  // rows above leave too little, and the palette grows to show two rows of
  // swatches at least a fifth of the width high.
  const int swatches_t = grad_t + row - 1;
  const int swatches_h = std::max(grid.top() + grid.height() - swatches_t, 2 * (grid.width() / 8) * 3 / 4);
  const QRect swatches(grid.left() - 1, swatches_t, grid.width() + 1, swatches_h);
  swatches_ = new CEnvironmentColorPalette(this, context_);
  swatches_->move(swatches.topLeft());
  if (!swatches_->SetupCells(swatches.width() / 8, swatches.height() / 2, 16, 8, kNoCaption, remembered_rows))
    return false;

  for (QWidget* child : std::initializer_list<QWidget*>{ink_list_, intensity_, intensity_->Slider(), brush_indicator_,
                                                        tool_indicator_, color_indicator_, gradients_, swatches_}) {
    child->installEventFilter(this);
    child->setContextMenuPolicy(Qt::NoContextMenu);
    child->show();
  }
  setFixedSize(w, std::max(h + CaptionThickness() + 1, swatches_t + swatches_->height() + Border() + 1));
  Invalidate();
  return true;
}

// Settings.

void CWispEnvironmentPalette::UpdateFromSettings() {
  if (!color_indicator_) return;
  color_indicator_->UpdateFromSettings();
  brush_indicator_->UpdateFromSettings();
  tool_indicator_->UpdateFromSettings();
  if (!intensity_->hasFocus()) intensity_->UpdateFromSettings();
  ink_list_->UpdateFromSettings();
  recent_inks_ = ink_list_->RecentInks();
  gradients_->UpdateFromSettings();
}

bool CWispEnvironmentPalette::IsAirbrushTool() const { return context_.GetString("shaper") == "Airbrush"; }

int CWispEnvironmentPalette::GetCurrentBrushIndex() const { return context_.GetShort("brush"); }
int CWispEnvironmentPalette::GetCurrentAirbrushIndex() const { return context_.GetShort("airbrush"); }

BrushRecord CWispEnvironmentPalette::GetCurrentBrush() const {
  IBrushLibrary* library = context_.Library();
  if (!library) return {};
  if (library->GetUseOnePixelBrush()) {
    BrushRecord one;
    one.kind = kBrushRectangle;
    one.first = 1;
    one.second = 1;
    return one;
  }
  return library->GetBrush(BrushSet::kBrushes, GetCurrentBrushIndex());
}

BrushRecord CWispEnvironmentPalette::GetCurrentAirbrush() const {
  IBrushLibrary* library = context_.Library();
  return library ? library->GetBrush(BrushSet::kAirbrushes, GetCurrentAirbrushIndex()) : BrushRecord{};
}

int CWispEnvironmentPalette::FindCurrentGradientIndex() const {
  IBrushLibrary* library = context_.Library();
  if (!library) return -1;
  const RGBAColor left = context_.GetRGBA("gradientLeft");
  const RGBAColor right = context_.GetRGBA("gradientRight");
  const int type = context_.GetShort("gradientType");
  const int interpolation = type & 1;
  const int direction = (type >> 1) & 1;
  for (int i = 0; i < IBrushLibrary::kGradientCount; ++i) {
    const GradientRecord& g = library->GetGradient(i);
    if (!(g.start == RGBColor(left)) || !(g.end == RGBColor(right)) || g.start_level != left.alpha ||
        g.end_level != right.alpha || g.interpolation != interpolation)
      continue;
    if (interpolation == 0 && g.direction != direction) continue;
    return i;
  }
  return -1;
}

// Intensity.

void CWispEnvironmentPalette::ApplyIntensityField() {
  if (!intensity_) return;
  full_strength_ = false;
  const std::int32_t value = intensity_->ReadField();
  if (value < 0) {
    // Nothing to apply: the field shows the current value again.
    intensity_->UpdateFromSettings();
    intensity_->SetValue(intensity_->LastValue());
    return;
  }
  const std::int32_t clamped = std::clamp(value, intensity_->Minimum(), intensity_->Maximum());
  intensity_->setModified(false);
  ChangeInkIntensity(context_.host, static_cast<std::int16_t>(clamped));
}

void CWispEnvironmentPalette::SetIntensity(int display) {
  ChangeInkIntensity(context_.host, static_cast<std::int16_t>(display));
}

// Brushes.

void CWispEnvironmentPalette::GrowBrush(int step) {
  IBrushLibrary* library = context_.Library();
  if (!library) return;
  const bool airbrush = IsAirbrushTool();
  const BrushSet set = airbrush ? BrushSet::kAirbrushes : BrushSet::kBrushes;
  const int index = airbrush ? GetCurrentAirbrushIndex() : GetCurrentBrushIndex();
  CSettingsTablePtr before(library->BuildSetTable(set));
  BrushRecord brush = library->GetBrush(set, index);
  const auto grow = [step](std::int16_t v) { return static_cast<std::int16_t>(std::clamp(v + step, 1, kMaxBrushSide)); };
  brush.first = grow(brush.first);
  if (brush.kind == kBrushRectangle) brush.second = grow(brush.second);
  library->SetBrush(set, index, brush);
  CSettingsTablePtr after(library->BuildSetTable(set));
  ChangeBrushes(context_.host, airbrush, static_cast<std::int16_t>(index), before.get(), after.get());
  UpdateFromSettings();
}

void CWispEnvironmentPalette::OnBrushes() { EditBrushes(IsAirbrushTool()); }

void CWispEnvironmentPalette::EditBrushes(bool airbrush) {
  IBrushLibrary* library = context_.Library();
  if (!library || !context_.run_brushes_dialog) return;
  const BrushSet set = airbrush ? BrushSet::kAirbrushes : BrushSet::kBrushes;
  CSettingsTablePtr before(library->BuildSetTable(set));
  const std::optional<BrushDialogResult> result = context_.run_brushes_dialog(airbrush);
  if (!result) return;
  const int current = airbrush ? GetCurrentAirbrushIndex() : GetCurrentBrushIndex();
  bool changed = false;
  for (int i = 0; i < IBrushLibrary::Count(set); ++i) changed = changed || library->GetBrush(set, i).modified;
  if (result->selected != current || changed) {
    CSettingsTablePtr after(changed ? library->BuildSetTable(set) : nullptr);
    ChangeBrushes(context_.host, airbrush, static_cast<std::int16_t>(result->selected), changed ? before.get() : nullptr,
                  after.get());
  }
  UpdateFromSettings();
}

// Commands.

void CWispEnvironmentPalette::AddCommands() {
  ui::CommandMap& map = Commands();
  const auto brush_update = [this](bool airbrush, CommandId first) {
    return [this, airbrush, first](CommandUpdate& u) {
      u.Enable(true);
      const int current = airbrush ? GetCurrentAirbrushIndex() : GetCurrentBrushIndex();
      u.SetCheck(static_cast<int>(u.Id() - first) == current ? 1 : 0);
    };
  };
  map.OnRange(33014, 33021, [this](CommandId id) {
    const int index = static_cast<int>(id - 33014);
    if (index != GetCurrentBrushIndex()) ChangeBrushes(context_.host, false, static_cast<std::int16_t>(index), nullptr, nullptr);
  });
  map.OnUpdateRange(33014, 33021, brush_update(false, 33014));
  map.OnRange(33077, 33080, [this](CommandId id) {
    const int index = static_cast<int>(id - 33077);
    if (index != GetCurrentAirbrushIndex()) ChangeBrushes(context_.host, true, static_cast<std::int16_t>(index), nullptr, nullptr);
  });
  map.OnUpdateRange(33077, 33080, brush_update(true, 33077));
  map.On(33023, [this](CommandId) {
    IBrushLibrary* library = context_.Library();
    ChangeOnePixelBrush(context_.host, library && library->GetUseOnePixelBrush() ? 0 : 1);
  });
  map.OnUpdate(33023, [this](CommandUpdate& u) {
    IBrushLibrary* library = context_.Library();
    u.Enable(true);
    u.SetCheck(library && library->GetUseOnePixelBrush() ? 1 : 0);
  });
  map.On(33025, [this](CommandId) { GrowBrush(+1); });
  map.On(33026, [this](CommandId) { GrowBrush(-1); });
  map.On(33027, [](CommandId) {});
  map.On(33022, [this](CommandId) { OnBrushes(); });
  map.On(30089, [this](CommandId) {
    if (context_.run_gradients_dialog && context_.run_gradients_dialog()) UpdateFromSettings();
  });
  // Intensity.
  map.OnRange(33041, 33050, [this](CommandId id) {
    full_strength_ = false;
    SetIntensity(static_cast<int>(id - 33040) * 10);
  });
  map.OnRange(33051, 33052, [this](CommandId id) {
    if (!intensity_) return;
    if (full_strength_) {
      full_strength_ = false;
      const int range = intensity_->Maximum() - intensity_->Minimum();
      SetIntensity(static_cast<int>(remembered_fraction_ * range + 0.5f) + intensity_->Minimum());
      intensity_->UpdateFromSettings();
    }
    const int value = intensity_->ReadField() < 0 ? intensity_->LastValue() : intensity_->ReadField();
    const int next = std::clamp(value + (id == 33051 ? 1 : -1), intensity_->Minimum(), intensity_->Maximum());
    if (next != value) SetIntensity(next);
  });
  map.On(32922, [this](CommandId) {
    if (!intensity_) return;
    const int minimum = intensity_->Minimum();
    const int range = intensity_->Maximum() - minimum;
    if (!full_strength_) {
      const int value = intensity_->ReadField() < 0 ? intensity_->LastValue() : intensity_->ReadField();
      remembered_fraction_ = range > 0 ? static_cast<float>(value - minimum) / static_cast<float>(range) : 0.0f;
      SetIntensity(intensity_->Maximum());
      full_strength_ = true;
    } else {
      SetIntensity(static_cast<int>(remembered_fraction_ * static_cast<float>(range) + 0.5f) + minimum);
      full_strength_ = false;
    }
  });
  map.OnUpdate(32922, [this](CommandUpdate& u) {
    u.Enable(true);
    u.SetCheck(full_strength_ ? 1 : 0);
  });
  // Quick options.
  for (const QuickCommand& c : kQuickCommands) {
    map.On(c.id, [this, c](CommandId) {
      const std::string tool = context_.GetString("shaper");
      if (c.kind == QuickKind::kSprite) {
        if (context_.GetShort("spriteLoopType") != c.value)
          ChangeIntSetting(context_.host, "spriteLoopType", static_cast<std::int16_t>(c.value));
        return;
      }
      const QuickOption option = QuickOptionOf(tool);
      int value = c.value;
      if (c.kind == QuickKind::kOutlineMode && option.kind == QuickKind::kPaintStyle) {
        value = 1 - c.value;  // "Outline" is paint style 0, "Fill" 1
      } else if (option.kind != c.kind) {
        return;
      }
      ChangeIntSetting(context_.host, option.key, static_cast<std::int16_t>(value));
    });
    map.OnUpdate(c.id, [this, c](CommandUpdate& u) {
      u.Enable(true);
      const QuickOption option = QuickOptionOf(context_.GetString("shaper"));
      int value = c.value;
      QuickKind kind = c.kind;
      if (c.kind == QuickKind::kOutlineMode && option.kind == QuickKind::kPaintStyle) {
        kind = QuickKind::kPaintStyle;
        value = 1 - c.value;
      }
      const int state = tool_indicator_ ? tool_indicator_->GetState() : 0;
      u.SetRadio(state != 0 && QuickState(kind, value) == state);
    });
  }
}

// Keyboard and activation.

bool CWispEnvironmentPalette::CanDeactivate() {
  if (ink_list_ && ink_list_->IsDroppedDown()) return false;
  if (gradients_ && gradients_->IsDroppedDown()) return false;
  return !(intensity_ && intensity_->hasFocus());
}

bool CWispEnvironmentPalette::WantsActivation() const { return keyboard_taken_; }

void CWispEnvironmentPalette::TakeKeyboard(QWidget* child) {
  keyboard_taken_ = true;
  if (QWindow* window = windowHandle()) window->setFlag(Qt::WindowDoesNotAcceptFocus, false);
  activateWindow();
  if (child) child->setFocus(Qt::MouseFocusReason);
}

void CWispEnvironmentPalette::GiveBackKeyboard() {
  if (!keyboard_taken_) return;
  if (intensity_ && intensity_->hasFocus()) ApplyIntensityField();
  keyboard_taken_ = false;
  if (QWindow* window = windowHandle()) window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
  if (intensity_) intensity_->clearFocus();
}

bool CWispEnvironmentPalette::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    auto* child = qobject_cast<QWidget*>(watched);
    if (mouse->button() == Qt::RightButton && child) {
      ShowPopupMenu(mapFromGlobal(mouse->globalPosition().toPoint()), mouse->globalPosition().toPoint());
      return true;
    }
    if (child == intensity_ || child == ink_list_ || child == gradients_) {
      TakeKeyboard(child);
    } else if (intensity_ && intensity_->hasFocus()) {
      // A click elsewhere in the palette applies the field first.
      ApplyIntensityField();
    }
  }
  if (event->type() == QEvent::MouseMove) {
    if (watched == intensity_ || watched == (intensity_ ? intensity_->Slider() : nullptr)) ShowPrompt(58064, false);
    if (watched == ink_list_) ShowPrompt(58066, false);
    if (watched == gradients_) ShowPrompt(58065, false);
  }
  if (event->type() == QEvent::FocusOut && watched == intensity_ && intensity_->isModified()) ApplyIntensityField();
  return CWispPalette::eventFilter(watched, event);
}

void CWispEnvironmentPalette::mousePressEvent(QMouseEvent* event) {
  if (intensity_ && intensity_->hasFocus()) ApplyIntensityField();
  CWispPalette::mousePressEvent(event);
}

void CWispEnvironmentPalette::moveEvent(QMoveEvent* event) {
  if (intensity_ && intensity_->hasFocus()) {
    const QPoint mouse = mapFromGlobal(QCursor::pos());
    if (!intensity_->geometry().contains(mouse) && !intensity_->Slider()->geometry().contains(mouse))
      ApplyIntensityField();
  }
  CWispPalette::moveEvent(event);
}

void CWispEnvironmentPalette::ShowPopupMenu(QPoint local, QPoint global) {
  const ui::MenuTemplate* menu = ProgramResources().FindMenu(ui::ResourceName(kControlMenu));
  if (!menu) throw CResourceException("menu 104 is missing");
  const auto over = [local](QWidget* w) { return w && w->geometry().contains(local); };
  int index = -1;
  if (over(ink_list_)) index = 0;
  else if (over(intensity_) || over(intensity_ ? intensity_->Slider() : nullptr)) index = 1;
  else if (over(brush_indicator_)) index = IsAirbrushTool() ? 5 : 2;
  else if (over(color_indicator_)) index = 3;
  else if (over(gradients_)) index = 4;
  else if (over(tool_indicator_)) index = QuickPopup(tool_indicator_->GetState());
  if (index < 0) return;
  views::CMainFrame* frame = views::CMainFrame::Get();
  QMenu* popup = ui::BuildPopupMenu(*menu, index, frame ? static_cast<QWidget*>(frame) : this);
  popup->setAttribute(Qt::WA_DeleteOnClose);
  if (index == 2 || index == 5) {
    IBrushLibrary* library = context_.Library();
    const BrushSet set = index == 5 ? BrushSet::kAirbrushes : BrushSet::kBrushes;
    const QList<QAction*> items = popup->actions();
    for (int i = 0; library && i < IBrushLibrary::Count(set) && i < items.size(); ++i) {
      const BrushRecord& brush = library->GetBrush(set, i);
      items[i]->setIcon(QIcon(QPixmap::fromImage(MakeBrushPreview(brush))));
      if (!brush.name.empty()) items[i]->setText(QString::fromStdString(brush.name));
    }
  }
  if (frame) ui::ConnectCommands(popup, *frame);
  connect(popup, &QMenu::aboutToHide, this, [this] {
    if (brush_indicator_) brush_indicator_->update();
    if (tool_indicator_) tool_indicator_->update();
  });
  popup->popup(global);
}

// Swatches and lists.

std::vector<RGBColor> CWispEnvironmentPalette::GetSwatchColors() const {
  std::vector<RGBColor> colors(16);
  if (swatches_) swatches_->ExchangeColors(colors, 16, 0);
  return colors;
}

void CWispEnvironmentPalette::SetSwatchColors(const std::vector<RGBColor>& colors) {
  std::vector<RGBColor> copy = colors;
  if (swatches_) swatches_->ExchangeColors(copy, 16, 1);
}

std::vector<std::string> CWispEnvironmentPalette::SwatchRowTexts() const {
  return swatches_ ? swatches_->RowTexts() : std::vector<std::string>{};
}

std::vector<std::string> CWispEnvironmentPalette::RecentInks() const { return recent_inks_; }

void CWispEnvironmentPalette::ShowLiveColor(std::optional<RGBColor> color) {
  if (color_indicator_) color_indicator_->ShowLive(color);
}

void CWispEnvironmentPalette::OnDraw(ui::DeviceContext& dc) {
  PaintFrame(dc);
  const QRect client = rect();
  dc.FillSolidRect(QRect(client.right() - 1, 0, 1, client.height()), kDarkColor);
}

void CWispEnvironmentPalette::OnMouseOver(QPoint) { ShowPrompt(kPanelPrompt, false); }

}  // namespace mosaro::palettes
