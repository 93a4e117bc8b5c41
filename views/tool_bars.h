#pragma once
// WispToolBar: a tool bar whose buttons carry command ids. While no mouse
// button is held, the button under the cursor shows its command's prompt
// over the full width of the status bar (the idle prompt over a separator
// or empty space).
//
// The two bars of the main window: the movie tool bar (29 items: 23
// buttons and 6 separators) and the file-browser tool bar (two buttons, two
// check boxes and room for the file-type and sort combos).

#include <QSize>
#include <QToolBar>
#include <vector>

#include "core/interfaces/command_target.h"

class QComboBox;

namespace mosaro::ui {
class StringTable;
}

namespace mosaro::views {

class WispStatBar;

// The size of a tool-bar button's picture.
inline constexpr QSize kToolBarFaceSize{24, 18};

class WispToolBar : public QToolBar {
 public:
  static constexpr CommandId kSeparator = 0;

  WispToolBar(const QString& title, QWidget* parent, WispStatBar* status_bar);

  // Adds a button for each id, a separator for kSeparator. A button shows
  // its command's picture (resources/pictures.h); without one its face is
  // drawn from the command's tool tip (the prompt string's part after "\n").
  void SetButtons(const std::vector<CommandId>& ids, const ui::StringTable& strings);
  QAction* AddButton(CommandId id, const ui::StringTable& strings, bool check_box = false);
  // The command id of the item at `pos` (bar coordinates), or the idle
  // prompt's id when there is none.
  int PromptAt(QPoint pos) const;

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void actionEvent(QActionEvent* event) override;

 private:
  void ShowPrompt(QPoint pos, Qt::MouseButtons buttons);

  WispStatBar* status_bar_;
};

// The movie tool bar's items, in order (kSeparator for a separator).
const std::vector<CommandId>& MovieToolBarIds();

// The document-template strings whose filter names fill the file-type
// combo, in order, and the sort orders of the sort combo.
const std::vector<int>& FileTypeStringIds();
const std::vector<int>& SortOrderIds();

}  // namespace mosaro::views
