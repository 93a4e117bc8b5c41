/*
 * Builds a three-pane status bar and formats the prompts and readouts shown in it.
 * SetStatusPrompt, SetStatusText and the readout calls go through SetPaneTextNow, which sets a
 * label and can repaint it at once. They share full_width_: prompts choose whether panes 1 and 2
 * are hidden, and SetValue and the FromId calls show those panes before writing. The prompt id is
 * remembered so that a repeated request can be skipped.
 */
#include "views/status_bar.h"

#include <QLabel>

#include "resources/program_resources.h"

namespace mosaro::views {
namespace {

constexpr const char* kDegree = "\xC2\xB0";
constexpr char kDelta = 'd';

}  // namespace

// A table passed in is held by reference and must outlive the bar.
WispStatBar::WispStatBar(QWidget* parent, const ui::StringTable* strings)
    : QStatusBar(parent), strings_(strings ? *strings : ProgramResources().Strings()) {
  setObjectName("WispStatBar");
  setSizeGripEnabled(false);
  for (int i = 0; i < 3; ++i) {
    panes_[i] = new QLabel(this);
    panes_[i]->setObjectName(QString("pane%1").arg(i));
  }
  addWidget(panes_[0], 1);
  for (int i = 1; i < 3; ++i) {
    // The pane's minimum width comes from the measured width of a sample string, with a fixed text
    // when the table has none.
    const std::string sizing = strings_.Find(i == 1 ? kFirstPaneId : kSecondPaneId).value_or("R:123 G:123 B:123");
    panes_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panes_[i]->setMinimumWidth(panes_[i]->fontMetrics().horizontalAdvance(QString::fromStdString(sizing)) + 8);
    addPermanentWidget(panes_[i]);
  }
  panes_[0]->setText(QString::fromStdString(strings_.Find(kIdlePrompt).value_or("")));
}

QLabel* WispStatBar::Pane(int pane) const { return panes_[pane]; }

std::string WispStatBar::PaneText(int pane) const { return panes_[pane]->text().toStdString(); }

void WispStatBar::SetPaneTextNow(int pane, const std::string& text, bool now) {
  panes_[pane]->setText(QString::fromStdString(text));
  if (now && panes_[pane]->isVisible()) panes_[pane]->repaint();
}

void WispStatBar::SetStatusPrompt(int id, bool full_width, bool now) {
  ++prompt_requests_;
  if (id == prompt_id_) return;
  // The id is stored even when the table has no such string; the old text then stays. "Open\nTip"
  // shows "Open", and a string without a newline is shown whole.
  prompt_id_ = id;
  SetPromptFullWidth(full_width);
  std::optional<std::string> text = strings_.Find(id);
  if (!text) return;
  SetPaneTextNow(0, text->substr(0, text->find('\n')), now);
}

void WispStatBar::SetStatusText(const std::string& text, bool full_width) {
  // Forgets the shown id, so asking for the same prompt afterwards shows it again.
  prompt_id_ = kLiteralText;
  SetPromptFullWidth(full_width);
  SetPaneTextNow(0, text);
}

void WispStatBar::SetPromptFullWidth(bool full_width) {
  if (full_width == full_width_) return;
  full_width_ = full_width;
  panes_[1]->setVisible(!full_width);
  panes_[2]->setVisible(!full_width);
}

void WispStatBar::SetValue(int pane, const std::string& text) {
  // The panes come back first, because SetPaneTextNow repaints a visible pane only.
  ShowValuePanes();
  SetPaneTextNow(pane, text);
}

void WispStatBar::SetFirstValueTextFromId(int id) {
  ShowValuePanes();
  SetPaneTextNow(1, strings_.Find(id).value_or(""));
}

void WispStatBar::SetSecondValueTextFromId(int id) {
  ShowValuePanes();
  SetPaneTextNow(2, strings_.Find(id).value_or(""));
}

// The casts cut towards zero, 12.9 to 12 and -12.9 to -12, and the values must fit 16 bits.
void WispStatBar::ShowFirstXYReal(double x, double y, std::uint32_t flags) {
  ShowFirstXY(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), flags);
}

void WispStatBar::ShowSecondXYReal(double x, double y, std::uint32_t flags) {
  ShowSecondXY(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), flags);
}

std::string WispStatBar::Label(int id) const { return strings_.Find(id).value_or(""); }

std::string WispStatBar::FormatXY(int x, int y, std::uint32_t flags) const {
  const std::string d = (flags >> 16) != 0 ? std::string(1, kDelta) : std::string();
  const std::string deg = (flags & 0xFFFF) != 0 ? kDegree : "";
  return d + Label(111) + ": " + std::to_string(x) + deg + "  " + d + Label(112) + ": " + std::to_string(y) + deg;
}

std::string WispStatBar::FormatXYZ(int x, int y, int z, bool delta, bool degrees) const {
  const std::string sx = std::to_string(x);
  const std::string sy = std::to_string(y);
  const std::string sz = std::to_string(z);
  // Tested first, since the degrees case below would drop the delta mark.
  if (delta && degrees) return std::string(1, kDelta) + ">: " + sx + " " + sy + " " + sz;
  if (degrees) return sx + kDegree + " " + sy + kDegree + " " + sz + kDegree;
  const std::string d = delta ? std::string(1, kDelta) : std::string();
  return d + Label(111) + ":" + sx + "  " + d + Label(112) + ":" + sy + "  " + d + Label(113) + ":" + sz;
}

std::string WispStatBar::FormatRGB(int r, int g, int b) const {
  return Label(114) + ":" + std::to_string(r) + " " + Label(115) + ":" + std::to_string(g) + " " + Label(116) +
         ":" + std::to_string(b);
}

}  // namespace mosaro::views
