/*
 * Renders the tool buttons into one image strip, paints the palette from it, and ties the buttons
 * to the tool commands and the "shaper" setting. SetupButtons picks a glyph sheet by cell size,
 * composes the strip and fills in the items; until it has run, OnDraw paints just the frame. A
 * release runs the item's command, whose handler, installed by the constructor, calls
 * ChangeShaper. UpdateFromSettings goes the other way: it moves the selection to the tool "shaper"
 * names and keeps an open properties window on that tool. One row index links the tool table, the
 * key letters, the glyph rows and the strip rows.
 */
#include "palettes/tool_palette.h"

#include <QPainter>

#include "actions/setting_commands.h"
#include "platform/ui/command_items.h"
#include "resources/pictures.h"
#include "views/drawing_utilities.h"
#include "platform/ui/document.h"
#include "views/main_frame.h"

namespace mosaro::palettes {
namespace {

struct Sheet {
  int id;
  int glyph_width;
  int glyph_height;
};
// Largest glyph first: ChooseGlyphSheet returns the first sheet that fits, so another order would
// pick smaller pictures than the cell allows.
constexpr std::array<Sheet, 3> kSheets{{{108, 29, 24}, {109, 19, 16}, {110, 13, 11}}};

// The letter a tool's face shows where the theme has no picture: its key.
constexpr std::array<char, kToolCount> kToolKeys{'M', 'L', 'W', 'S', 'P', 'A', 'G', 'V', '/', 'R',
                                                 'O', 'U', 'N', 'D', 'J', 'Q', 'F', 'E', 'X', 'T'};

}  // namespace

// Row i must hold command kFirstToolCommand + i, because SetupButtons numbers the buttons by
// position. The names are also the values compared with "shaper".
const std::array<ToolInfo, kToolCount>& ToolTable() {
  static const std::array<ToolInfo, kToolCount> table{{
      {34500, "Marquee Selection", 127, 58071},
      {34501, "Lasso Selection", 130, 58072},
      {34502, "Wand Selection", 139, 58073},
      {34503, "Separator Selection", 131, 58074},
      {34504, "Paintbrush", 126, 58075},
      {34505, "Airbrush", 129, 58076},
      {34506, "Splatter", 132, 58077},
      {34507, "Sprite", 141, 58088},
      {34508, "LineSegment", 133, 58079},
      {34509, "Rectangle", 128, 58080},
      {34510, "Ellipse", 140, 58081},
      {34511, "RegularPolygon", 144, 58091},
      {34512, "Polyline", 310, 58082},
      {34513, "Polygon", 134, 58083},
      {34514, "HermiteCurve", 135, 58084},
      {34515, "HermiteClosedCurve", 136, 58085},
      {34516, "Flood Fill", 137, 58086},
      {34517, "Edge Fill", 138, 58087},
      {34518, "Star", 143, 58090},
      {34519, "Text", 147, 58089},
  }};
  return table;
}

int ChooseGlyphSheet(int cell_width, int cell_height, int tool_count) {
  (void)tool_count;
  for (const Sheet& s : kSheets) {
    // Both sides must fit. A cell of 33 x 28 just takes sheet 108 (29 and 24 remain), while 32 x
    // 28 falls through to 109.
    if (s.glyph_width <= cell_width - 4 && s.glyph_height <= cell_height - 4) return s.id;
  }
  return 0;
}

QSize GlyphSheetSize(int sheet, int tool_count) {
  for (const Sheet& s : kSheets) {
    if (s.id == sheet) return {4 * s.glyph_width, tool_count * s.glyph_height};
  }
  return {};
}

QSize CellPixels(QSize cell_units, ui::BaseUnits base) {
  // The divisions truncate. With base units of 6 x 13, a cell of 22 x 16 units becomes 33 x 26
  // pixels.
  return {cell_units.width() * base.x / 4, cell_units.height() * base.y / 8};
}

int GlyphSide(QSize cell_units, ui::BaseUnits base) {
  const QSize cell = CellPixels(cell_units, base);
  // Asking for one tool makes the sheet's height that of a single glyph. A cell of 33 x 26 gets
  // sheet 109, sized 76 x 16 here, so the side is min(19, 16) = 16.
  const QSize sheet = GlyphSheetSize(ChooseGlyphSheet(cell.width(), cell.height(), kToolCount), 1);
  return std::min(sheet.width() / 4, sheet.height());
}

QImage MakeGlyphSheet(int sheet) {
  const QSize size = GlyphSheetSize(sheet, kToolCount);
  if (size.isEmpty()) return {};
  const int gw = size.width() / 4;
  const int gh = size.height() / kToolCount;
  // Drawn with alpha first; then every pixel the picture leaves clear
  // becomes the transparent magenta and the others are laid over the face
  // colour, so that smoothed edges keep no magenta tint.
  QImage drawn(size, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, and the second pass depends on untouched ones having
  // alpha 0.
  drawn.fill(Qt::transparent);
  QPainter painter(&drawn);
  for (int i = 0; i < kToolCount; ++i) {
    const QIcon icon = ToolPicture(static_cast<CommandId>(ToolTable()[static_cast<std::size_t>(i)].command));
    const int side = std::min(gw, gh);
    const QPixmap picture = icon.isNull() ? QPixmap() : icon.pixmap(side, side);
    // The picture does not depend on k, so the four columns come out alike; the looks are told
    // apart by the index and background that SetupButtons hands to DrawItem.
    for (int k = 0; k < 4; ++k) {
      const QRect cell(k * gw, i * gh, gw, gh);
      if (!picture.isNull()) {
        painter.drawPixmap(cell.left() + (gw - side) / 2, cell.top() + (gh - side) / 2, picture);
      } else {
        QFont font = painter.font();
        // Gives 22, 14 and 9 pixels for the three sheets; the floor of 6 counts only for glyphs
        // less than 8 high.
        font.setPixelSize(std::max(6, gh - 2));
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(cell, Qt::AlignCenter, QString(QChar(kToolKeys[static_cast<std::size_t>(i)])));
      }
    }
  }
  painter.end();
  // This format carries no alpha, so the magenta is the only mark of transparency left in the
  // result.
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      const int a = qAlpha(in[x]);
      if (a == 0) {
        out[x] = qRgb(255, 0, 255);
        continue;
      }
      // Weighting by alpha is right because ARGB32 is not premultiplied; a premultiplied format
      // would apply alpha twice. Black at alpha 128 gives (0 * 128 + 200 * 127) / 255 = 99.
      const auto over = [a](int c, int face) { return (c * a + face * (255 - a)) / 255; };
      out[x] = qRgb(over(qRed(in[x]), 200), over(qGreen(in[x]), 200), over(qBlue(in[x]), 200));
    }
  }
  return image;
}

CWispToolPalette::CWispToolPalette(QWidget* owner, PaletteContext& context)
    : CWispPalette(owner), context_(context) {
  setObjectName("ToolPalette");
  setWindowTitle("Tool Panel");
  // Looks 0 to 3 are up, pressed, selected and the rest, as OnDraw picks them. Look 1 reverses the
  // first four colours of look 0, and look 2 differs from look 1 only in the fifth. The last two
  // are the ends of the background gradient.
  SetLookColors(0, {kHighlightColor, kLightColor, kShadowColor, kDarkColor, kFaceColor, kHighlightColor});
  SetLookColors(1, {kDarkColor, kShadowColor, kLightColor, kHighlightColor, kFaceColor, kHighlightColor});
  SetLookColors(2, {kDarkColor, kShadowColor, kLightColor, kHighlightColor, kSelectedTint, kHighlightColor});
  SetLookColors(3, {kHighlightColor, kShadowColor, kLightColor, kFaceColor, kFaceColor, kFaceColor});
  // The tool changes in the command handler, not in the click code, so each sender of a command in
  // this range gets the same effect.
  Commands().OnRange(kFirstToolCommand, kLastToolCommand, [this](CommandId id) {
    std::string name;
    int dialog = 0;
    int status = 0;
    GetToolInfo(static_cast<int>(id), name, dialog, status);
    // The range ends at 34520 but the table at 34519, so the last command arrives with an empty
    // name and changes nothing.
    if (!name.empty()) ChangeShaper(context_.host, name);
  });
}

// An unknown command leaves status as the caller set it, so callers must initialise it;
// OnMouseOver relies on this.
void CWispToolPalette::GetToolInfo(int command, std::string& name, int& dialog, int& status) {
  for (const ToolInfo& t : ToolTable()) {
    if (t.command != command) continue;
    name = t.name;
    dialog = t.dialog;
    status = t.status;
    return;
  }
  name.clear();
  dialog = 0;
}

bool CWispToolPalette::SetupButtons(QSize cell_units, int tool_count, int columns, int side, ui::BaseUnits base) {
  const QSize cell = CellPixels(cell_units, base);
  const int cell_width = cell.width();
  const int cell_height = cell.height();
  const int count = std::min(tool_count, kToolCount);
  sheet_ = ChooseGlyphSheet(cell_width, cell_height, count);
  // On this return sheet_ has already been overwritten, while the strip and the items keep their
  // earlier contents.
  if (sheet_ == 0 || count <= 0) return false;
  const QImage sheet = MakeGlyphSheet(sheet_);
  const int gw = sheet.width() / 4;
  // Divided by kToolCount and not by count, because MakeGlyphSheet draws a row for every tool even
  // when fewer buttons are wanted.
  const int gh = sheet.height() / kToolCount;
  strip_ = QImage(4 * cell_width, count * cell_height, QImage::Format_RGB32);
  // The loops below render looks 0 to 2, so the fourth column keeps this plain grey.
  strip_.fill(QColor(200, 200, 200));
  std::array<QImage, 3> backgrounds;
  for (int k = 0; k < 3; ++k) {
    const LookColors& c = GetLookColors(k);
    backgrounds[static_cast<std::size_t>(k)] = views::CreateGradientBitmap(cell_width, cell_height, c[4], c[5]);
  }
  {
    ui::MemoryDC glyphs(sheet);
    ui::DeviceContext target(&strip_);
    for (int i = 0; i < count; ++i) {
      for (int k = 0; k < 3; ++k) {
        DrawItem(glyphs, QRect(k * gw, i * gh, gw, gh), target,
                 QRect(k * cell_width, i * cell_height, cell_width, cell_height), k,
                 &backgrounds[static_cast<std::size_t>(k)]);
      }
    }
  }
  for (int i = 0; i < count; ++i) {
    std::string name;
    int dialog = 0;
    int status = 0;
    GetToolInfo(kFirstToolCommand + i, name, dialog, status);
    // The row's top in the strip must fit 16 signed bits: with 20 tools, the last row starts at 19
    // * cell_height, which allows cells up to 1724 pixels high.
    SetItem(i, static_cast<std::uint16_t>(kFirstToolCommand + i), kItemUp, 0,
            static_cast<std::int16_t>(i * cell_height), name, static_cast<std::uint16_t>(dialog), 0, 0);
  }
  ApplyLayout(side, columns, cell_width, cell_height);
  return true;
}

// Searches the palette's items, not the tool table, so a name without a button gives 0.
int CWispToolPalette::GetPropertiesDialogId(const std::string& tool) const {
  if (context_.GetString("shaper") == kFloatingSelection) return kFloatingSelectionPage;
  const int index = FindItemByName(tool.c_str());
  return index < 0 ? 0 : Item(index).page;
}

int CWispToolPalette::GetToolCommand(const std::string& tool) const {
  const int index = FindItemByName(tool.c_str());
  return index < 0 ? 0 : Item(index).command;
}

void CWispToolPalette::OnDraw(ui::DeviceContext& dc) {
  PaintFrame(dc);
  const int w = Geometry().cell_width;
  if (strip_.isNull()) return;
  ui::MemoryDC strip(strip_);
  const QRect clip = dc.GetClipBox();
  for (int i = 0; i < ItemCount(); ++i) {
    const QRect cell = GetItemRect(i);
    // A null clip box is taken as no limit, and every cell is drawn.
    if (!clip.isNull() && !clip.intersects(cell)) continue;
    const std::uint16_t state = Item(i).state;
    // Pressed wins over the other states, so a selected button still looks pressed while it is
    // held down.
    const int column = (state & kItemPressed) ? 1 : (state & kItemUp) ? 0 : (state & kItemSelected) ? 2 : 3;
    dc.BitBlt(cell, &strip, QPoint(column * w, Item(i).strip_y), ui::kSrcCopy);
  }
}

void CWispToolPalette::OnItemReleased(int index, QPoint local) {
  bool taken = false;
  TakePressedItem(local, &taken);
  if (!taken) return;
  const std::uint16_t command = Item(index).command;
  // Selected at once, ahead of the settings; if the command does not change "shaper", the next
  // UpdateFromSettings moves the selection back.
  SelectItemById(command);
  if (views::CMainFrame* frame = views::CMainFrame::Get()) {
    ui::RunCommandFrom(*frame, command);
  } else {
    // Without a main frame to route it, the command goes through the palette's own dispatch.
    OnCmdMsg(command, CommandCode::kCommand, nullptr);
  }
}

void CWispToolPalette::OnMouseOver(QPoint local) {
  const int hit = HitTest(local);
  // Stays the idle prompt when the mouse is over no button or the item's command is not in the
  // table.
  int prompt = kIdlePrompt;
  if (hit >= 0 && hit < ItemCount()) {
    std::string name;
    int dialog = 0;
    GetToolInfo(Item(hit).command, name, dialog, prompt);
  }
  ShowPrompt(prompt, true);
}

void CWispToolPalette::OnItemDoubleClick(int index) {
  if (context_.show_tool_properties) context_.show_tool_properties(Item(index).page, true);
}

void CWispToolPalette::UpdateFromSettings() {
  const bool has_shaper = context_.HasString("shaper");
  const std::string shaper = context_.GetString("shaper");
  const bool floating = shaper == kFloatingSelection;
  if (has_shaper && !floating) {
    const int index = FindItemByName(shaper.c_str());
    // A name without a button gives index -1, which clears the selection. An unchanged index is
    // left alone.
    if (index != GetSelectedItem()) SelectItem(index);
  } else {
    SelectItem(-1);
  }
  const ToolPropertiesWindow window =
      context_.tool_properties_window ? context_.tool_properties_window() : ToolPropertiesWindow{};
  // No tool is current, so an open window is asked for page 0 and there is no page left to choose.
  if (GetSelectedItem() < 0 && !floating) {
    if (window.kind != ToolPropertiesWindow::kNone && context_.show_tool_properties)
      context_.show_tool_properties(0, false);
    return;
  }
  if (window.kind == ToolPropertiesWindow::kPlaceholder) {
    if (!context_.tool_properties_exist || !context_.tool_properties_exist()) return;
  } else if (window.kind == ToolPropertiesWindow::kNone) {
    return;
  }
  // The index is valid here: the test above has returned for a negative selection unless the
  // selection is floating.
  const int wanted = floating ? kFloatingSelectionPage : Item(GetSelectedItem()).page;
  // With the Paintbrush dialog (126) open, a refresh for the same tool stops here, while a change
  // to Airbrush asks for 129.
  if (window.kind == ToolPropertiesWindow::kDialog && window.template_id == wanted) return;
  // Passes on whether the old window was active, where a double click passes true.
  if (context_.show_tool_properties) context_.show_tool_properties(wanted, window.active);
}

}  // namespace mosaro::palettes
