/*
 * Builds tool bars from command ids and keeps the status bar's prompt in step with the cursor.
 * SetButtons turns ids into actions that carry their id, and actionEvent then hooks the widget Qt
 * makes for each action. Mouse moves over the bar itself and over those widgets both end in
 * ShowPrompt, which asks PromptAt for the id under the cursor. The id lists at the end are fixed
 * data in display order.
 */
#include "views/tool_bars.h"

#include <QActionEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include "platform/ui/command_items.h"
#include "platform/ui/resource_set.h"
#include "resources/pictures.h"
#include "views/status_bar.h"

namespace mosaro::views {
namespace {

// A face for a button without a picture: its tool tip's initials, so that
// each button can still be told apart.
QIcon FaceFor(const QString& tip, const QPalette& palette) {
  // Takes the first letter or digit of up to three words, so "Save & Close" gives "SC".
  // SkipEmptyParts guarantees that word[0] exists.
  QString letters;
  for (const QString& word : tip.split(' ', Qt::SkipEmptyParts)) {
    if (letters.size() < 3 && (word[0].isLetterOrNumber())) letters += word[0];
  }
  QPixmap face(kToolBarFaceSize);
  face.fill(Qt::transparent);
  QPainter p(&face);
  QFont font = p.font();
  font.setPixelSize(10);
  font.setBold(true);
  p.setFont(font);
  p.setPen(palette.color(QPalette::ButtonText));
  p.drawText(face.rect(), Qt::AlignCenter, letters);
  return QIcon(face);
}

}  // namespace

WispToolBar::WispToolBar(const QString& title, QWidget* parent, WispStatBar* status_bar)
    : QToolBar(title, parent), status_bar_(status_bar) {
  setObjectName("WispToolBar");
  setMovable(false);
  setFloatable(false);
  setIconSize(kToolBarFaceSize);
  // Without tracking, Qt sends move events only while a button is held, which is when no prompt is
  // set.
  setMouseTracking(true);
}

QAction* WispToolBar::AddButton(CommandId id, const ui::StringTable& strings, bool check_box) {
  const std::string prompt = strings.Find(static_cast<int>(id)).value_or("");
  const std::size_t newline = prompt.find('\n');
  // "Plays the movie\nPlay Movie" gives the tip "Play Movie"; a prompt without a line break is the
  // tip as a whole.
  const QString tip = QString::fromStdString(newline == std::string::npos ? prompt : prompt.substr(newline + 1));
  QIcon picture = CommandPicture(id);
  if (picture.isNull()) picture = FaceFor(tip, palette());
  QAction* action = addAction(picture, tip);
  action->setToolTip(tip);
  action->setCheckable(check_box);
  ui::SetCommandId(action, id);
  return action;
}

void WispToolBar::SetButtons(const std::vector<CommandId>& ids, const ui::StringTable& strings) {
  for (CommandId id : ids) {
    if (id == kSeparator) {
      addSeparator();
    } else {
      AddButton(id, strings);
    }
  }
}

void WispToolBar::actionEvent(QActionEvent* event) {
  // The base class creates the action's widget here, so it must run before widgetForAction can
  // find one.
  QToolBar::actionEvent(event);
  if (event->type() != QEvent::ActionAdded) return;
  if (QWidget* w = widgetForAction(event->action())) {
    w->setMouseTracking(true);
    w->installEventFilter(this);
  }
}

int WispToolBar::PromptAt(QPoint pos) const {
  QAction* action = actionAt(pos);
  if (action && !action->isSeparator()) {
    if (std::optional<CommandId> id = ui::CommandIdOf(action)) return static_cast<int>(*id);
  }
  return WispStatBar::kIdlePrompt;
}

void WispToolBar::ShowPrompt(QPoint pos, Qt::MouseButtons buttons) {
  // A left press keeps the prompt of the button it began on, even when the cursor is dragged off
  // it.
  if (status_bar_ && !(buttons & Qt::LeftButton)) status_bar_->SetStatusPrompt(PromptAt(pos), true);
}

void WispToolBar::mouseMoveEvent(QMouseEvent* event) {
  ShowPrompt(event->position().toPoint(), event->buttons());
  QToolBar::mouseMoveEvent(event);
}

bool WispToolBar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove) {
    auto* child = static_cast<QWidget*>(watched);
    auto* move = static_cast<QMouseEvent*>(event);
    // The event is in the child's coordinates, while PromptAt looks items up in the bar's.
    ShowPrompt(child->mapTo(this, move->position().toPoint()), move->buttons());
  }
  // The event is only observed; the base class decides whether it goes on to the button.
  return QToolBar::eventFilter(watched, event);
}

const std::vector<CommandId>& MovieToolBarIds() {
  // Each 0 is a kSeparator, which SetButtons turns into a separator.
  static const std::vector<CommandId> ids{57635, 57634, 57637, 0,     30001, 30002, 0,     30026, 30027, 32904,
                                          30096, 0,     32887, 32892, 33064, 0,     32889, 32891, 32890, 32888,
                                          0,     32894, 32972, 32893, 0,     30052, 40000, 0,     57668};
  return ids;
}

const std::vector<int>& FileTypeStringIds() {
  // The order is meant for display and does not ascend: 21 and 22 come before 20.
  static const std::vector<int> ids{6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 23, 24, 21, 22, 20};
  return ids;
}

const std::vector<int>& SortOrderIds() {
  static const std::vector<int> ids{61296, 61298, 61297};
  return ids;
}

}  // namespace mosaro::views
