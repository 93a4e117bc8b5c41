#include "palettes/environment_palette.h"

#include <QFontMetrics>

#include "palettes/color_rows.h"
#include "resources/program_resources.h"
#include "views/drawing_utilities.h"

namespace mosaro::palettes {
namespace {

constexpr int kFirstSwatchRow = 61319;
constexpr int kPanelPrompt = 58062;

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
}

CWispEnvironmentPalette::~CWispEnvironmentPalette() = default;

bool CWispEnvironmentPalette::CreateChildren(int side, std::vector<std::string>& remembered_rows,
                                             std::vector<std::string>& recent_inks) {
  (void)recent_inks;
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
  const QRect grid = GetGridRect();
  const QFontMetrics metrics(font());
  const int row = metrics.height() + 6;
  // Rows from the top: the ink list, the intensity, the indicators, the
  // gradient list, then the swatches take the rest.
  const int indicators_top = grid.top() - 1 + row + 1 - 2 + (row - 5) + 1 - 1;
  const int gradient_top = indicators_top + views::DialogUnitsToPixelsY(16.0) - 1;
  const int swatches_top = gradient_top + row - 1;
  const QRect swatches(grid.left() - 1, swatches_top, grid.width() + 1, grid.bottom() + 1 - swatches_top);
  swatches_ = new CEnvironmentColorPalette(this, context_);
  swatches_->move(swatches.topLeft());
  if (!swatches_->SetupCells(swatches.width() / 8, swatches.height() / 2, 16, 8, kNoCaption, remembered_rows))
    return false;
  swatches_->show();
  setFixedSize(w, h + CaptionThickness() + 1);
  Invalidate();
  return true;
}

void CWispEnvironmentPalette::UpdateFromSettings() {}

bool CWispEnvironmentPalette::CanDeactivate() { return true; }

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

void CWispEnvironmentPalette::ShowLiveColor(std::optional<RGBColor>) {}

void CWispEnvironmentPalette::OnDraw(ui::DeviceContext& dc) {
  PaintFrame(dc);
  const QRect client = rect();
  dc.FillSolidRect(QRect(client.right() - 1, 0, 1, client.height()), kDarkColor);
}

void CWispEnvironmentPalette::OnMouseOver(QPoint) { ShowPrompt(kPanelPrompt, false); }

}  // namespace mosaro::palettes
