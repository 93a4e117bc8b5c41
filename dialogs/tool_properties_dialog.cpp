/*
 * Runs the tool property windows and their category pages. Clicks arrive as command ids and field
 * changes as an edit id with a code; what the base classes do not handle ends in the tool's
 * OnToolCommand or OnNumberField. With pages, a command passes twice through
 * PagedDialog::OnCommand: first into the host, which may switch the page, then, with the host's
 * busy flag set, on to OnDialogCommand. Values travel back through UpdateFromSettings, which
 * renews the caption and lets the tool refill its controls. Without a host in the shared context,
 * settings read as 0 and writes are dropped.
 */
#include "dialogs/tool_properties_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QLabel>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include "actions/setting_commands.h"
#include "core/com_ptr.h"
#include "core/exceptions.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/settings.h"
#include "dialogs/tab_control.h"
#include "palettes/combo_codes.h"
#include "palettes/number_combo.h"
#include "palettes/owner_drawn_buttons.h"
#include "palettes/parsed_edit.h"
#include "platform/ui/document.h"
#include "platform/ui/resource_set.h"
#include "resources/program_resources.h"
#include "views/main_frame.h"
#include "views/status_bar.h"

namespace mosaro::dialogs {
namespace {

ToolDialogContext& Context() {
  // Built on first use, so a caller during static initialization still finds it. References from
  // GetToolDialogContext stay valid and show what a later SetToolDialogContext installs.
  static ToolDialogContext context;
  return context;
}

}  // namespace

void SetToolDialogContext(ToolDialogContext context) { Context() = std::move(context); }
const ToolDialogContext& GetToolDialogContext() { return Context(); }

// The page host.

PageHost::PageHost(PagedDialog& dialog, int anchor_id, int low_limit, int high_limit, PageList pages)
    : dialog_(dialog), low_limit_(low_limit), high_limit_(high_limit), anchor_id_(anchor_id),
      pages_(std::move(pages)) {}

// Defined here because the header only forward declares TabSet, and unique_ptr needs the complete
// type to delete it.
PageHost::~PageHost() = default;

// The order matters: the build callback must be set before AddPage makes the controls, and the tab
// set must exist before the loop adds a tab for each page. A throw part way leaves a half-built
// host, which CreatePageHost discards.
void PageHost::Create() {
  if (!InitCache(&cache_, kPageCacheTag, &dialog_, anchor_id_, 0)) throw CResourceException("no page anchor");
  SetCacheLimits(&cache_, low_limit_, high_limit_);
  // The page's buttons send their commands as the dialog's own do.
  cache_.on_build = [this](const std::vector<QWidget*>& made) {
    for (QWidget* w : made) {
      if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        const int id = ui::ControlIdOf(w);
        // The id is captured by value, one per button. The dialog is the connection's context
        // object, so Qt drops the connection when the dialog is destroyed.
        QObject::connect(button, &QAbstractButton::clicked, &dialog_, [this, id] { dialog_.SendCommand(id); });
      }
    }
  };
  tabs_ = std::make_unique<TabSet>(&dialog_, 1, anchor_id_, [this](int id) { dialog_.SendCommand(id); });
  for (const PageRecord& page : pages_) {
    if (!tabs_->AddTab(0, page.button_id)) throw CResourceException("no category button");
    // The pages after the first are hidden at once.
    const int flags = &page == &pages_.front() ? kPageBuildNow : kPageBuildNow | kPageBuildHidden;
    if (!AddPage(&cache_, &ProgramResources(), page.template_name, page.page_index, flags, 0))
      throw CResourceException("cannot build page " + page.template_name);
  }
  // The first page shown, the others without their texts.
  if (!pages_.empty()) ShowCachedPage(&cache_, pages_.front().page_index);
  HideOtherPages(&cache_);
  if (!tabs_->CreateControl()) throw CResourceException("no tab control");
}

const PageRecord* PageHost::FindButton(int button_id) const {
  for (const PageRecord& page : pages_) {
    if (page.button_id == button_id) return &page;
  }
  // Null marks an ordinary command: ShowPageOfButton then returns false and the page stays as it
  // is.
  return nullptr;
}

bool PageHost::ShowPageOfButton(int button_id) {
  const PageRecord* page = FindButton(button_id);
  if (!page) return false;
  if (tabs_) tabs_->SelectTab(1, button_id);
  ShowCachedPage(&cache_, page->page_index);
  return true;
}

int PageHost::CurrentButton() const {
  for (const PageRecord& page : pages_) {
    if (page.page_index == cache_.current_page) return page.button_id;
  }
  return 0;
}

// Example: a click on 1126 while idle sets busy_, shows that page, and sends 1126 again;
// PagedDialog::OnCommand now sees the host busy and calls OnDialogCommand. The result is false
// because the page was switched. Commands that a handler sends meanwhile also skip the host, so
// they switch no page.
bool PageHost::OnCommand(int id) {
  if (busy_) return false;
  busy_ = true;
  const bool switched = ShowPageOfButton(id);
  // Busy, the dialog takes its own road for the command.
  try {
    dialog_.SendCommand(id);
  } catch (...) {
    // With the flag left set after a throwing handler, later commands would bypass the host and
    // the category buttons would no longer switch pages.
    busy_ = false;
    throw;
  }
  busy_ = false;
  return !switched;
}

// The paged dialog.

PagedDialog::PagedDialog(const ui::DialogTemplate& tmpl, QWidget* parent) : ModalDialogBase(tmpl, parent) {}

PagedDialog::~PagedDialog() = default;

bool PagedDialog::CreatePageHost(PageList pages, int anchor_id) {
  // Counted before the list is moved into the host; the count serves as both the low and the high
  // cache limit.
  const int count = static_cast<int>(pages.size());
  auto host = std::make_unique<PageHost>(*this, anchor_id, count, count, std::move(pages));
  try {
    host->Create();
  } catch (const CResourceException&) {
    return false;
  }
  // Stored only after Create succeeded. Until then a command finds no new host, and a failed build
  // leaves host_ untouched. Exceptions other than CResourceException pass to the caller.
  host_ = std::move(host);
  return true;
}

bool PagedDialog::ShowPage(int button_id) { return host_ && host_->ShowPageOfButton(button_id); }

int PagedDialog::GetCurrentPage() const { return host_ ? host_->CurrentButton() : 0; }

void PagedDialog::OnCommand(int id) {
  if (host_ && !host_->IsBusy()) {
    host_->OnCommand(id);
  } else {
    OnDialogCommand(id);
  }
}

void PagedDialog::OnDialogCommand(int id) { ModalDialogBase::OnCommand(id); }

// The tool dialog.

ToolPropertiesDialog::ToolPropertiesDialog(int template_id, QWidget* parent)
    : PagedDialog(ProgramResources().Dialog(ui::ResourceName(template_id)), parent ? parent : MainWindow()),
      template_id_(template_id) {
  // Keeps the template's own caption, since UpdateCaptionPrefix replaces the window title and must
  // build each new one from the original.
  caption_ = windowTitle().toStdString();
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  // Without tracking, move events would come only while a mouse button is held, and hovering would
  // not show the status prompt.
  setMouseTracking(true);
  setObjectName(QString("ToolProperties%1").arg(template_id));
  // Key events go to the focused child, not to the dialog, so the filter sits on the application
  // and eventFilter picks out this window's keys.
  qApp->installEventFilter(this);
}

// The window going takes the focus from a field: that is no change of its
// value, and the tool's handlers are gone by then.
ToolPropertiesDialog::~ToolPropertiesDialog() {
  // QObject would remove the filter too, but only after this class's members are gone; until then
  // events could still arrive here.
  qApp->removeEventFilter(this);
  for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
}

QWidget* ToolPropertiesDialog::MnemonicTarget(const QKeyEvent& key) const {
  // The modifiers must be exactly Alt, so Ctrl+Alt or Shift+Alt combinations match nothing.
  if (key.modifiers() != Qt::AltModifier) return nullptr;
  const int code = key.key();
  if (!((code >= Qt::Key_A && code <= Qt::Key_Z) || (code >= Qt::Key_0 && code <= Qt::Key_9))) return nullptr;
  // Qt's codes for these keys equal the character codes of the capital letters and digits, so the
  // code converts directly.
  const QChar letter = QChar(code).toLower();
  auto marks = [letter](const QString& text) {
    // Only the first real marker counts. A doubled ampersand is literal text and is skipped: "A &&
    // &B" answers to b. An ampersand at the very end marks nothing.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
      if (text[i] != u'&') continue;
      if (text[i + 1] == u'&') {
        ++i;
        continue;
      }
      return text[i + 1].toLower() == letter;
    }
    return false;
  };
  for (QWidget* w : findChildren<QWidget*>()) {
    // Disabled controls and those hidden within the dialog are passed over. If two controls share
    // a letter, the first in child order wins.
    if (!w->isEnabled() || !w->isVisibleTo(this)) continue;
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      if (marks(button->text())) return button;
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      if (label->buddy() && label->buddy()->isEnabled() && marks(label->text())) return label->buddy();
    }
  }
  return nullptr;
}

bool ToolPropertiesDialog::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return PagedDialog::eventFilter(watched, event);
  auto* widget = qobject_cast<QWidget*>(watched);
  // The filter sees the whole application's keys; only those sent to a widget of this window while
  // it is active are handled here.
  if (!widget || widget->window() != this || !isActiveWindow()) return PagedDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // Enter and Escape belong to the dialog's fields and buttons, not to the
  // main window's accelerators that Qt keeps alive in its tool windows.
  const bool dialog_key = key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier;
  if (type == QEvent::ShortcutOverride && dialog_key &&
      (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape)) {
    event->accept();
    return true;
  }
  QWidget* target = MnemonicTarget(*key);
  if (!target) return PagedDialog::eventFilter(watched, event);
  // The override keeps the key from the shortcuts; the key press then acts.
  event->accept();
  // Qt offers one keystroke first as ShortcutOverride and then as KeyPress. Acting on both would
  // click the button twice.
  if (type == QEvent::KeyPress) {
    if (auto* button = qobject_cast<QAbstractButton*>(target)) {
      // A check box or radio button takes the focus; a push button (the
      // hidden category buttons among them) is only pressed.
      if (!qobject_cast<QPushButton*>(button)) button->setFocus(Qt::ShortcutFocusReason);
      button->click();
    } else {
      target->setFocus(Qt::ShortcutFocusReason);
    }
  }
  return true;
}

// InitTool is virtual, so it is called here and not from the constructor, where a tool's override
// would not yet be reached.
void ToolPropertiesDialog::OnInitDialog() { InitTool(); }

void ToolPropertiesDialog::InitTool() {
  BaseInit();
  UpdateFromSettings();
}

void ToolPropertiesDialog::BaseInit() {
  UpdateData(false);
  if (views::CMainFrame* frame = views::CMainFrame::Get()) {
    const QPoint at = frame->GetToolPropertiesPosition();
    // With no stored position the window stays where it was created.
    if (!views::IsUnset(at)) move(at);
  }
}

void ToolPropertiesDialog::UpdateFromSettings() {
  UpdateCaptionPrefix();
  RefreshControls();
}

void ToolPropertiesDialog::UpdateCaptionPrefix() {
  IEditEngine* engine = ActiveEngine();
  const int wanted = engine && engine->GetActiveObject() ? kObjectPrefixString : kToolPrefixString;
  // Zero means no prefix has been set yet. An unchanged prefix leaves the title alone, so repeated
  // refreshes do not rewrite it.
  if (prefix_ != 0 && prefix_ == wanted) return;
  const std::optional<std::string> word = ProgramResources().Strings().Find(wanted);
  // A missing string keeps the old title and prefix_, so the next refresh tries again.
  if (!word) return;
  setWindowTitle(QString::fromStdString(*word + CaptionTail(caption_)));
  prefix_ = wanted;
}

std::string ToolPropertiesDialog::CaptionTail(const std::string& caption) const {
  const std::size_t colon = caption.find(':');
  // The colon stays in the tail: "Tool Properties: Airbrush" gives ": Airbrush", and the title
  // becomes "Tool: Airbrush" or "Object: Airbrush". A caption without a colon leaves the prefix
  // word alone.
  return colon == std::string::npos ? std::string() : caption.substr(colon);
}

void ToolPropertiesDialog::OnCancel() {
  // Moving the focus first makes a field being edited report its value while its handlers are
  // still connected.
  if (QWidget* cancel = Control(ui::kIdCancelButton)) cancel->setFocus(Qt::OtherFocusReason);
  // Goes through closeEvent, which stores the position. Deletion on close is deferred by Qt, so
  // the host can still clear its busy flag after the command returns.
  close();
}

void ToolPropertiesDialog::OnDialogCommand(int id) {
  if (id == kToolCloseButton || id == ui::kIdCancelButton) {
    OnCancel();
  } else if (id == kIdHelpButton) {
    OnHelp();
  } else {
    // A category button's id also arrives here after its page was shown, so a tool must tolerate
    // ids it does not handle.
    OnToolCommand(id);
  }
}

void ToolPropertiesDialog::closeEvent(QCloseEvent* event) {
  // pos() includes the window frame and move() in BaseInit expects the same, so reopening does not
  // shift the window.
  if (views::CMainFrame* frame = views::CMainFrame::Get()) frame->SetToolPropertiesPosition(pos());
  event->accept();
}

void ToolPropertiesDialog::mouseMoveEvent(QMouseEvent* event) {
  if (views::CMainFrame* frame = views::CMainFrame::Get()) {
    if (views::WispStatBar* bar = frame->GetStatusBarMember()) bar->SetStatusPrompt(kToolPropertiesPrompt, true);
  }
  PagedDialog::mouseMoveEvent(event);
}

IAppHost* ToolPropertiesDialog::AppHost() const { return GetToolDialogContext().host; }

IEditEngine* ToolPropertiesDialog::ActiveEngine() const {
  IAppHost* host = AppHost();
  IMovieDocument* document = host ? host->GetActiveMovieContext() : nullptr;
  return document ? document->GetEditEngine() : nullptr;
}

std::int16_t ToolPropertiesDialog::ShortSetting(std::string_view key) const {
  IAppHost* host = AppHost();
  ComPtr<ISettingValue> value(host ? host->GetSettingValue(key) : nullptr);
  // A missing host or value gives 0, which callers cannot tell from a stored 0.
  return value ? value->GetShort() : 0;
}

double ToolPropertiesDialog::DoubleSetting(std::string_view key) const {
  IAppHost* host = AppHost();
  ComPtr<ISettingValue> value(host ? host->GetSettingValue(key) : nullptr);
  return value ? value->GetDouble() : 0.0;
}

void ToolPropertiesDialog::SetIntSetting(std::string_view key, std::int16_t value) {
  if (IAppHost* host = AppHost()) ChangeIntSetting(host, key, value);
}

void ToolPropertiesDialog::SetRealSetting(std::string_view key, double value) {
  if (IAppHost* host = AppHost()) ChangeRealSetting(host, key, value);
}

void ToolPropertiesDialog::SetCheck(int id, bool on) {
  auto* button = qobject_cast<QAbstractButton*>(Control(id));
  if (!button) return;
  // A value no radio stands for turns the whole group off, which an
  // exclusive group does not allow by itself.
  QButtonGroup* group = button->group();
  // Needed only when the checked button of an exclusive group is turned off; in other cases
  // setChecked works with the group as it is.
  const bool exclusive = group && group->exclusive() && !on && button->isChecked();
  if (exclusive) group->setExclusive(false);
  // setChecked emits no clicked signal, and the page buttons send their commands on clicked, so
  // showing a setting does not send a command for them.
  button->setChecked(on);
  if (exclusive) group->setExclusive(true);
}

bool ToolPropertiesDialog::IsChecked(int id) const {
  auto* button = qobject_cast<QAbstractButton*>(Control(id));
  return button && button->isChecked();
}

palettes::NumberCombo* ToolPropertiesDialog::Combo(int id) const {
  return qobject_cast<palettes::NumberCombo*>(Control(id));
}

bool ToolPropertiesDialog::AttachCombo(int edit_id, int slider_id, std::int32_t minimum, std::int32_t maximum) {
  palettes::NumberCombo* combo = Combo(edit_id);
  if (!combo || !combo->Attach(slider_id, this, minimum, maximum, false)) return false;
  // Connected only after Attach succeeded. Each successful call adds another connection, so
  // attaching the same field twice would report its changes twice.
  connect(combo, &palettes::NumberCombo::changed, this, &ToolPropertiesDialog::OnComboChanged);
  return true;
}

void ToolPropertiesDialog::OnComboChanged(int id, int code) {
  palettes::NumberCombo* combo = Combo(id);
  if (!combo) return;
  const std::int32_t value = combo->GetValue();
  auto shown = field_values_.find(id);
  // Example: a field showing 20 that loses the focus still at 20 is silent. If 35 is entered and
  // reported, leaving it at 35 is silent too. Other codes report even an unchanged value.
  if (code == palettes::kComboFocusLost && shown != field_values_.end() && shown->second == value) return;
  // Recorded before the handler runs, so that if the handler shows another value through
  // ShowComboValue, that later one is kept.
  field_values_[id] = value;
  OnNumberField(id, code);
}

void ToolPropertiesDialog::ShowComboValue(int edit_id, std::int32_t value, int limit) {
  if (palettes::NumberCombo* combo = Combo(edit_id)) {
    combo->SetValue(value);
    combo->setMaxLength(limit);
    // Read back after the value and the length limit are set, so the remembered number is the one
    // the field itself returns, which is what OnComboChanged compares.
    field_values_[edit_id] = combo->GetValue();
  }
}

std::int32_t ToolPropertiesDialog::ReadSignedText(int edit_id) const {
  auto* edit = qobject_cast<QLineEdit*>(Control(edit_id));
  if (!edit) return 0;
  // Text that cannot be read as a number also gives 0, the same as a typed 0.
  return palettes::ReadLong(edit->text().toStdString()).value_or(0);
}

palettes::PictureButton* ToolPropertiesDialog::Picture(int id) const {
  return qobject_cast<palettes::PictureButton*>(Control(id));
}

void ToolPropertiesDialog::SetPicture(int button_id, int bitmap_id) {
  if (palettes::PictureButton* picture = Picture(button_id))
    picture->SetPicture(ProgramResources(), ui::ResourceName(bitmap_id), true);
}

}  // namespace mosaro::dialogs
