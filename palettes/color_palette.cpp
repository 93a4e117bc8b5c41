/*
 * Runs the swatch panel, the colour dialog and the screen picker that the panel shares with other
 * callers. A swatch's colour is kept as a ColorRef in its item's data, and row texts are converted
 * to and from it. The right-clicked index tells EditColor and Eyedropper which swatch to work on;
 * both mark that swatch pressed while the user chooses and reset the index to -1 afterwards. An
 * accepted colour then goes to the host through ChangeColor or ChangeBackgroundColor.
 * PickColorFromScreen asks the desktop portal first and falls back to PickLoop, a nested event
 * loop that filters the whole application's events.
 */
#include "palettes/color_palette.h"

#include <QApplication>
#include <QColorDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "actions/setting_commands.h"
#include "palettes/color_rows.h"
#include "palettes/environment_palette.h"
#include "resources/program_resources.h"
#include "platform/ui/color_portal.h"
#include "platform/ui/document.h"
#include "views/main_frame.h"
#include "views/status_bar.h"

namespace mosaro::palettes {
namespace {

// String table number of the first default row; row r is looked up at this number plus r.
constexpr int kFirstDefaultRow = 61321;
constexpr int kCurrentColorPrompt = 58102;
constexpr int kBackgroundColorPrompt = 58103;

ColorRef ToRef(RGBColor c) { return ui::Rgb(c.red, c.green, c.blue); }
RGBColor FromRef(std::uint32_t c) {
  return RGBColor(static_cast<std::uint8_t>(ui::RedOf(c)), static_cast<std::uint8_t>(ui::GreenOf(c)),
                  static_cast<std::uint8_t>(ui::BlueOf(c)));
}

// The screen pixel under a point, where the window system lets a program
// read the screen (not under Wayland, where only the views answer).
std::optional<RGBColor> ScreenPixel(QPoint global) {
  if (QGuiApplication::platformName().startsWith("wayland")) return std::nullopt;
  RGBColor color;
  if (!views::CMainFrame::ReadScreenPixel(global, color)) return std::nullopt;
  return color;
}

// The picking loop: every mouse event of the program goes here while it
// runs; Escape (or Ctrl+Break) cancels, a left release accepts.
class PickLoop : public QObject {
 public:
  PickLoop(PaletteContext& context, std::function<void(RGBColor)> live)
      : context_(context), live_(std::move(live)) {}

  // Blocks in a nested event loop until eventFilter quits it. The filter, the cursor and the mouse
  // grab are set before the loop and must all be undone after it, or the program would stay in
  // picking mode. Without a window there is no grab.
  std::optional<RGBColor> Run(QWidget* window) {
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::CrossCursor);
    if (window) window->grabMouse();
    loop_.exec();
    if (window) window->releaseMouse();
    QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(this);
    // picked_ also holds the last colour seen before a cancel, so accepted_ decides whether it
    // counts.
    return accepted_ ? picked_ : std::nullopt;
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      // Qt sends ShortcutOverride before it tries shortcuts, so the cancel key is caught here even
      // when a shortcut uses it. Other keys pass on to their receivers.
      case QEvent::ShortcutOverride: {
        if (ui::IsPickCancelKey(*static_cast<QKeyEvent*>(event))) {
          accepted_ = false;
          loop_.quit();
          return true;
        }
        return false;
      }
      case QEvent::MouseMove:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint global = mouse->globalPosition().toPoint();
        std::optional<RGBColor> color = context_.pick_image_color ? context_.pick_image_color(global) : std::nullopt;
        // The screen is read just when no image answers. If that fails too, picked_ keeps the
        // colour from an earlier event.
        if (!color) color = ScreenPixel(global);
        if (color) {
          picked_ = color;
          if (views::WispStatBar* bar = MainStatusBar()) bar->ShowFirstRGB(color->red, color->green, color->blue);
        }
        const bool left_down = (mouse->buttons() & Qt::LeftButton) != 0;
        // Replaces the cursor Run pushed instead of pushing a second one, so Run's single restore
        // is enough.
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton)
          QApplication::changeOverrideCursor(Qt::PointingHandCursor);
        // A move with the left button up changes the status bar but does not reach live_; presses,
        // releases, double clicks and moves with the left button held do.
        if (color && live_ && (left_down || event->type() != QEvent::MouseMove)) live_(*color);
        if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
          // A release where no colour was ever read ends the loop like a cancel.
          accepted_ = picked_.has_value();
          loop_.quit();
        }
        // Mouse events are swallowed, so the widgets under the pointer do not react to the picking
        // clicks.
        return true;
      }
      default:
        return false;
    }
  }

 private:
  PaletteContext& context_;
  std::function<void(RGBColor)> live_;
  QEventLoop loop_;
  std::optional<RGBColor> picked_;
  bool accepted_ = false;
};

}  // namespace

std::optional<RGBColor> PickColorFromScreen(PaletteContext& context, QWidget* window, int prompt,
                                            const std::function<void(RGBColor)>& live) {
  if (views::WispStatBar* bar = MainStatusBar()) bar->SetStatusPrompt(prompt, false);
  // Where the desktop offers its own picker (Wayland), the screen is read
  // through it; a cancel there is a cancel here.
  const ui::PortalColorPick portal = ui::PickScreenColorThroughPortal();
  if (portal.result == ui::PortalColorPick::Result::kCancelled) return std::nullopt;
  // The portal gives one final colour, so live hears it once. Any result other than picked or
  // cancelled goes on to the program's own loop.
  if (portal.result == ui::PortalColorPick::Result::kPicked) {
    const RGBColor color(portal.red, portal.green, portal.blue);
    if (views::WispStatBar* bar = MainStatusBar()) bar->ShowFirstRGB(color.red, color.green, color.blue);
    if (live) live(color);
    return color;
  }
  PickLoop loop(context, live);
  return loop.Run(window);
}

std::optional<RGBColor> RunColorDialog(PaletteContext& context, RGBColor start, QWidget* parent) {
  views::CMainFrame* frame = views::CMainFrame::Get();
  if (!parent) parent = frame;
  CWispEnvironmentPalette* environment = context.environment;
  if (environment) {
    const std::vector<RGBColor> swatches = environment->GetSwatchColors();
    // QColorDialog keeps its custom colours for the whole program, so they are set before the
    // dialog is built. The smaller of the two counts limits the copy.
    for (int i = 0; i < static_cast<int>(swatches.size()) && i < QColorDialog::customCount(); ++i) {
      const RGBColor c = swatches[static_cast<std::size_t>(i)];
      QColorDialog::setCustomColor(i, QColor(c.red, c.green, c.blue));
    }
  }
  QColorDialog dialog(QColor(start.red, start.green, start.blue), parent);
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  dialog.setObjectName("ColorDialog");
  // A remembered x below 0 means the dialog is left where Qt places it.
  if (frame && frame->GetColorDialogPosition().x() >= 0) dialog.move(frame->GetColorDialogPosition());
  const int result = dialog.exec();
  // The position is remembered after a cancel too, so this comes before the result is tested.
  if (frame) frame->SetColorDialogPosition(dialog.pos());
  if (result != QDialog::Accepted) return std::nullopt;
  if (environment) {
    // Starts from the panel's present list, so swatches beyond the dialog's custom count keep
    // their colours when the list is set back.
    std::vector<RGBColor> swatches = environment->GetSwatchColors();
    for (int i = 0; i < static_cast<int>(swatches.size()) && i < QColorDialog::customCount(); ++i) {
      const QColor c = QColorDialog::customColor(i);
      swatches[static_cast<std::size_t>(i)] = RGBColor(static_cast<std::uint8_t>(c.red()),
                                                       static_cast<std::uint8_t>(c.green()),
                                                       static_cast<std::uint8_t>(c.blue()));
    }
    environment->SetSwatchColors(swatches);
  }
  const QColor chosen = dialog.currentColor();
  return RGBColor(static_cast<std::uint8_t>(chosen.red()), static_cast<std::uint8_t>(chosen.green()),
                  static_cast<std::uint8_t>(chosen.blue()));
}

// The context is held by reference and must outlive the palette.
CWispColorPalette::CWispColorPalette(QWidget* owner, PaletteContext& context)
    : CWispPalette(owner), context_(context) {
  setObjectName("ColorPalette");
  setWindowTitle("Premixed Colors");
}

bool CWispColorPalette::SetupColorCells(double width_units, double height_units, int count, int columns, int side,
                                        std::vector<std::string>& remembered, ui::BaseUnits base) {
  if (columns <= 0 || count <= 0) return false;
  // The size is raised until it divides evenly, so the cells have whole pixel sizes: 52 units at a
  // base of 7 give 91, which becomes 96 for 8 columns of 12.
  int total_width = static_cast<int>(width_units * base.x * 0.25);
  while (total_width % columns != 0) ++total_width;
  // Rounds up, so a partly filled last row counts: 60 swatches in 8 columns need 8 rows.
  const int rows = (count + columns - 1) / columns;
  int total_height = static_cast<int>(height_units * base.y * 0.125);
  while (total_height % rows != 0) ++total_height;
  std::vector<std::string> texts;
  if (static_cast<int>(remembered.size()) >= rows) {
    texts.assign(remembered.begin(), remembered.begin() + rows);
    remembered.clear();
  } else {
    for (int r = 0; r < rows; ++r) {
      const std::optional<std::string> text = ProgramResources().Strings().Find(kFirstDefaultRow + r);
      // Leaves before geometry_ or items_ is touched, so a failed setup keeps the earlier cells.
      if (!text) return false;
      texts.push_back(*text);
    }
  }
  // Has to be set before the rows are parsed, because ParseRowColors takes the column count from
  // the geometry.
  geometry_.columns = columns;
  for (int r = 0; r < rows; ++r) ParseRowColors(r, texts[static_cast<std::size_t>(r)]);
  // The last row is parsed at full width, so 60 swatches in 8 columns address items up to 63; the
  // resize then leaves exactly count items.
  items_.resize(static_cast<std::size_t>(count));
  ApplyLayout(side, columns, total_width / columns, total_height / rows);
  return true;
}

void CWispColorPalette::ParseRowColors(int row, std::string_view text) {
  const int columns = Geometry().columns;
  // The qualified name is needed because the member of the same name hides the free function. The
  // loop below reads one colour per column, so the result must hold at least that many.
  const std::vector<RGBColor> colors = palettes::ParseRowColors(text, columns);
  for (int i = 0; i < columns; ++i)
    SetItem(row * columns + i, 0, kItemUp, 0, 0, {}, 0, ToRef(colors[static_cast<std::size_t>(i)]), 0);
}

std::string CWispColorPalette::FormatRowColors(int row) const {
  const int columns = Geometry().columns;
  std::vector<RGBColor> colors;
  // Stops at the last item, so a partly filled row gives a shorter text: with 60 items in 8
  // columns, row 7 holds four colours.
  for (int i = 0; i < columns && row * columns + i < ItemCount(); ++i) colors.push_back(SwatchColor(row * columns + i));
  return palettes::FormatRowColors(colors);
}

std::vector<std::string> CWispColorPalette::RowTexts() const {
  std::vector<std::string> rows;
  for (int r = 0; r < GetRowCount(); ++r) rows.push_back(FormatRowColors(r));
  return rows;
}

// An index out of range gives a default RGBColor instead of an error.
RGBColor CWispColorPalette::SwatchColor(int index) const {
  return index >= 0 && index < ItemCount() ? FromRef(Item(index).data) : RGBColor();
}

// An equal colour is skipped to save a repaint; force repaints anyway, which Eyedropper needs
// after it changes the pressed state.
void CWispColorPalette::SetSwatchColor(int index, RGBColor color, bool force) {
  if (index < 0 || index >= ItemCount()) return;
  const ColorRef ref = ToRef(color);
  if (items_[static_cast<std::size_t>(index)].data == ref && !force) return;
  items_[static_cast<std::size_t>(index)].data = ref;
  InvalidateItem(index);
}

int CWispColorPalette::GetRightClickedColor(RGBColor& color) const {
  const int index = GetRightClickedItem();
  // color is left untouched here, and EditColor relies on that to keep the current colour as its
  // start.
  if (index < 0 || index >= ItemCount()) return -1;
  color = SwatchColor(index);
  return index;
}

void CWispColorPalette::OnDraw(ui::DeviceContext& dc) {
  PaintFrame(dc);
  const QRect clip = dc.GetClipBox();
  for (int i = 0; i < ItemCount(); ++i) {
    const QRect r = GetItemRect(i);
    // A null clip box counts as no limit, and every swatch is drawn.
    if (!clip.isNull() && !clip.intersects(r)) continue;
    dc.FillSolidRect(r, Item(i).data);
    if (Item(i).state & kItemPressed) {
      dc.FillSolidRect(QRect(r.left(), r.top(), 1, r.height()), kShadowColor);
      dc.FillSolidRect(QRect(r.left(), r.top(), r.width(), 1), kShadowColor);
    } else {
      // right() and bottom() of a QRect are the last column and row inside it, so these edges stay
      // within the cell: a 13 x 15 cell at 0, 0 has them at 12 and 14.
      dc.FillSolidRect(QRect(r.left(), r.bottom(), r.width(), 1), kDarkColor);
      dc.FillSolidRect(QRect(r.right(), r.top(), 1, r.height()), kDarkColor);
    }
  }
}

void CWispColorPalette::OnItemReleased(int index, QPoint local) {
  bool taken = false;
  TakePressedItem(local, &taken);
  // The colour changes just when TakePressedItem reports the press as taken.
  if (taken) ChangeColor(context_.host, SwatchColor(index));
}

void CWispColorPalette::OnMouseOver(QPoint local) {
  // The second readout shows the current colour and the first the swatch under the pointer, so the
  // two can be compared. Away from the swatches the first is cleared.
  const RGBColor current = context_.GetRGB("color");
  ShowSecondColor(current.red, current.green, current.blue);
  const int hit = HitTest(local);
  if (hit >= 0 && hit < ItemCount()) {
    ShowPrompt(kSwatchPrompt, false);
    const RGBColor c = SwatchColor(hit);
    ShowFirstColor(c.red, c.green, c.blue);
  } else {
    ShowPrompt(kIdlePrompt, false);
    ClearFirstValue();
  }
}

void CWispColorPalette::OnItemDoubleClick(int index) {
  // EditColor finds its swatch through the right-clicked index, so a double click has to set it
  // first.
  SetRightClickedItem(index);
  EditColor();
}

void CWispColorPalette::EditColor() {
  RGBColor start = context_.GetRGB("color");
  // Overwrites start with the swatch's colour when there is one; otherwise swatch is -1,
  // set_pressed does nothing and the dialog edits the current colour.
  const int swatch = GetRightClickedColor(start);
  const auto set_pressed = [this, swatch](bool on) {
    if (swatch < 0) return;
    std::uint16_t& state = items_[static_cast<std::size_t>(swatch)].state;
    state = on ? (state | kItemPressed) : (state & ~kItemPressed);
    InvalidateItem(swatch);
  };
  set_pressed(true);
  std::optional<RGBColor> chosen;
  try {
    chosen = RunColorDialog(context_, start);
  } catch (...) {
    // The pressed look and the index are reset before the exception goes on, or the swatch would
    // stay marked.
    set_pressed(false);
    SetRightClickedItem(-1);
    throw;
  }
  set_pressed(false);
  SetRightClickedItem(-1);
  // Accepting the dialog with the start colour changes nothing, so an unedited swatch does not
  // become the current colour either.
  if (chosen && !(*chosen == start)) {
    if (swatch >= 0) SetSwatchColor(swatch, *chosen, false);
    ChangeColor(context_.host, *chosen);
  }
}

void CWispColorPalette::Eyedropper(bool background) {
  // A hidden panel is treated as absent and gets no live colours.
  CWispEnvironmentPalette* environment =
      context_.environment && context_.environment->isVisible() ? context_.environment : nullptr;
  RGBColor swatch_start;
  // A background pick has no swatch, so it leaves the swatches alone. swatch_start keeps the
  // colour to put back on a cancel.
  const int swatch = background ? -1 : GetRightClickedColor(swatch_start);
  if (swatch >= 0) {
    items_[static_cast<std::size_t>(swatch)].state |= kItemPressed;
    InvalidateItem(swatch);
  }
  const RGBColor shown = background ? RGBColor(context_.GetRGBA("backgroundColor")) : context_.GetRGB("color");
  if (views::WispStatBar* bar = MainStatusBar()) bar->ShowSecondRGB(shown.red, shown.green, shown.blue);
  const auto live = [this, environment, swatch, background](RGBColor c) {
    if (environment && !background) environment->ShowLiveColor(c);
    // The swatch itself takes each live colour, so its old colour survives just in swatch_start.
    if (swatch >= 0) SetSwatchColor(swatch, c, false);
  };
  const std::optional<RGBColor> picked =
      PickColorFromScreen(context_, this, background ? kBackgroundColorPrompt : kCurrentColorPrompt, live);
  if (swatch >= 0) {
    items_[static_cast<std::size_t>(swatch)].state &= ~kItemPressed;
    // Forced, because the colour often equals the last live one and the cell must still be
    // repainted without its pressed edge.
    SetSwatchColor(swatch, picked ? *picked : swatch_start, true);
  }
  // Ends the live display and clears the index before the cancel return below, so both outcomes
  // clean up.
  if (environment && !background) environment->ShowLiveColor(std::nullopt);
  SetRightClickedItem(-1);
  if (!picked) return;
  if (background) {
    // The picked background is made fully opaque, whatever alpha the old one had.
    ChangeBackgroundColor(context_.host, RGBAColor(picked->red, picked->green, picked->blue, 255));
  } else {
    ChangeColor(context_.host, *picked);
  }
}

}  // namespace mosaro::palettes
