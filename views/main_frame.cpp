#include "views/main_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "core/exceptions.h"
#include "core/ui_services.h"
#include "platform/profile/profile.h"
#include "platform/ui/application.h"
#include "platform/ui/command_items.h"
#include "platform/ui/doc_template.h"
#include "platform/ui/list_on_demand_combo_box.h"
#include "platform/ui/document.h"
#include "platform/ui/menu_builder.h"
#include "platform/ui/recent_file_list.h"
#include "platform/ui/window_placement.h"
#include "resources/program_resources.h"
#include "views/drawing_utilities.h"
#include "views/file_browser_link.h"
#include "views/frame_view.h"
#include "views/movie_frame.h"
#include "views/status_bar.h"
#include "views/system_metrics.h"
#include "views/tool_bars.h"

namespace mosaro::views {
namespace {

CMainFrame* g_main_frame = nullptr;

constexpr CommandId kNewWindow = 57648;
constexpr std::array<std::pair<CommandId, PanelIndex>, 4> kPanelCommands{{{30125, kToolBoxPanel},
                                                                          {30128, kColorPalettePanel},
                                                                          {30127, kColorSelectorPanel},
                                                                          {30126, kEnvironmentPanel}}};
constexpr std::size_t kMaxWindowItemText = 260;

bool InRange(CommandId id, CommandId first, CommandId last) { return id >= first && id <= last; }

// Commands that the time bar, the paint control panel and the tool palette
// answer before the frame.
bool IsTimeBarCommand(CommandId id) {
  return InRange(id, 32803, 32815) || InRange(id, 32828, 32839) || id == 33038;
}
bool IsPaintPanelCommand(CommandId id) {
  return InRange(id, 33014, 33027) || InRange(id, 33077, 33089) || id == 32922 || InRange(id, 33041, 33052) ||
         id == 30089 || InRange(id, 33093, 33096);
}
bool IsToolPaletteCommand(CommandId id) { return InRange(id, 34500, 34520); }

bool RouteTo(QWidget* window, CommandId id, CommandCode code, CommandUpdate* update) {
  auto* target = dynamic_cast<ICommandTarget*>(window);
  return target && target->OnCmdMsg(id, code, update);
}

void ShowByCommand(QWidget* window, int command) {
  switch (command) {
    case ui::kSwShowMaximized: window->showMaximized(); break;
    case ui::kSwShowMinimized: window->showMinimized(); break;
    case ui::kSwHide: window->hide(); break;
    default: window->show(); break;
  }
}

}  // namespace

CMainFrame::CMainFrame(Profile& profile, MainFrameParts parts)
    : profile_(profile), parts_(std::move(parts)), layout_(RestoreLayout(profile, ScreenSize(nullptr))) {
  g_main_frame = this;
  setObjectName("CMainFrame");
  setWindowTitle(QApplication::applicationDisplayName());
  BuildMenu();
  // One filter on the application sees the keys for the time bar and the
  // MDI background's mouse.
  qApp->installEventFilter(this);
  Client()->viewport()->setMouseTracking(true);
  Client()->setMouseTracking(true);
  setMouseTracking(true);
  AddPropertyCommands();
  // The tool bar follows the active window: the browser's while the file
  // browser is active, the movie one for every other window. A main window
  // that loses activation (no active child) keeps the bar it shows.
  connect(Client(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
    UpdateFrameTitle();
    if (!sub || !movie_bar_ || controls_hidden_) return;
    const QWidget* browser_frame = browser_ ? browser_->Frame() : nullptr;
    if (sub == browser_frame || sub->widget() == browser_frame) {
      ShowBrowserToolBar();
    } else {
      ShowMovieToolBar();
    }
  });
  for (const CommandId id : {kHideAllControls, kZoomFullScreen}) {
    own_commands_.On(id, [this](CommandId which) { HideAllControls(which == kZoomFullScreen); });
    own_commands_.OnUpdate(id, [this](CommandUpdate& update) {
      update.Enable(IsMovieFrame(ActiveChild()));
      update.SetCheck(AreControlsHidden() ? 1 : 0);
    });
  }
}

CMainFrame::~CMainFrame() {
  if (qApp) qApp->removeEventFilter(this);
  status_bar_ = nullptr;  // the menus' prompts no longer reach it while they go
  if (g_main_frame == this) g_main_frame = nullptr;
}

CMainFrame* CMainFrame::Get() { return g_main_frame; }

void CMainFrame::AddTestMenu() {
  const ui::MenuTemplate* menu = ProgramResources().FindMenu(ui::ResourceName(kTestMenu));
  if (!menu || menu->items.empty()) return;
  const QString title = QString::fromStdString(menu->items.front().text);
  for (QAction* top : menuBar()->actions())
    if (top->text() == title) return;
  const qsizetype before = menuBar()->actions().size();
  ui::BuildMenuBar(*menu, menuBar());
  const QList<QAction*> tops = menuBar()->actions();
  for (qsizetype i = before; i < tops.size(); ++i)
    if (QMenu* popup = tops[i]->menu()) ui::ConnectCommands(popup, *this);
  menuBar()->update();
}

void CMainFrame::BuildMenu() {
  const ui::ResourceSet& resources = ProgramResources();
  const ui::MenuTemplate* menu = resources.FindMenu(ui::ResourceName(kMainMenu));
  if (!menu) throw CResourceException("no main menu");
  ui::BuildMenuBar(*menu, menuBar());
  for (QAction* top : menuBar()->actions()) {
    QMenu* popup = top->menu();
    if (!popup) continue;
    const QList<QAction*> items = popup->actions();
    if (!items.isEmpty() && ui::CommandIdOf(items[0]) == kNewWindow) {
      window_menu_ = popup;
      connect(popup, &QMenu::aboutToShow, this, [this, popup] { RebuildWindowMenu(popup); });
    }
    for (QAction* item : items) {
      if (ui::CommandIdOf(item) == kFirstRecentFile) AddRecentFileItems(popup, item);
    }
  }
  ui::ConnectCommands(menuBar(), *this);
  // A hovered item shows its prompt; a closed menu the idle prompt.
  const std::function<void(QMenu*)> watch = [this, &watch](QMenu* popup) {
    connect(popup, &QMenu::hovered, this, [this](QAction* action) {
      if (std::optional<CommandId> id = ui::CommandIdOf(action); id && status_bar_)
        status_bar_->SetStatusPrompt(static_cast<int>(*id), true);
    });
    connect(popup, &QMenu::aboutToHide, this, [this] { ShowIdlePrompt(); });
    for (QAction* a : popup->actions()) {
      if (a->menu()) watch(a->menu());
    }
  };
  for (QAction* top : menuBar()->actions()) {
    if (top->menu()) watch(top->menu());
  }
  if (const std::vector<ui::Accelerator>* table = resources.FindAccelerators(ui::ResourceName(kMainMenu)))
    ui::InstallAccelerators(*table, this, *this);
}

bool CMainFrame::Create() {
  if (!CreateToolBars()) return false;
  if (parts_.create_time_bar) {
    time_bar_ = parts_.create_time_bar(*this);
    if (!time_bar_) return false;
    time_bar_->setEnabled(false);
    time_bar_->setVisible(layout_.time_bar_visible != 0);
  }
  if (parts_.create_panel) {
    for (PanelIndex panel : {kToolBoxPanel, kColorPalettePanel, kEnvironmentPanel, kColorSelectorPanel}) {
      if (!parts_.create_panel(*this, panel, layout_.panels[panel])) return false;
      if (panels_[panel]) panels_[panel]->setVisible(layout_.panel_visible[panel] != 0);
    }
  }
  return true;
}

bool CMainFrame::CreateToolBars() {
  const ui::StringTable& strings = ProgramResources().Strings();
  status_bar_ = new WispStatBar(this);
  setStatusBar(status_bar_);

  movie_bar_ = new WispToolBar("Movie", this, status_bar_);
  movie_bar_->SetButtons(MovieToolBarIds(), strings);
  addToolBar(Qt::TopToolBarArea, movie_bar_);

  browser_bar_ = new WispToolBar("File Browser", this, status_bar_);
  browser_bar_->AddButton(235, strings);
  browser_bar_->AddButton(234, strings);
  browser_bar_->addSeparator();
  browser_bar_->AddButton(32864, strings, true);
  browser_bar_->AddButton(32847, strings, true);
  browser_bar_->addSeparator();
  // The combos use a small font of their own; the system font stays when
  // it cannot be had.
  QFont font("MS Sans Serif");
  font.setPixelSize(8);
  file_types_ = new ui::ListOnDemandComboBox(browser_bar_);
  file_types_->setObjectName(QString::number(kFileTypeCombo));
  file_types_->setFont(font);
  file_types_->setFixedWidth(150);
  file_types_->setMaxVisibleItems(18);
  browser_bar_->addWidget(file_types_);
  browser_bar_->addSeparator();
  sort_orders_ = new ui::ListOnDemandComboBox(browser_bar_);
  sort_orders_->setObjectName(QString::number(kSortCombo));
  sort_orders_->setFont(font);
  sort_orders_->setFixedWidth(100);
  sort_orders_->setMaxVisibleItems(5);
  browser_bar_->addWidget(sort_orders_);
  addToolBar(Qt::TopToolBarArea, browser_bar_);
  FillFileTypes();
  for (int id : SortOrderIds()) sort_orders_->addItem(QString::fromStdString(strings.Find(id).value_or("")), id);
  sort_orders_->setCurrentIndex(0);
  connect(file_types_, &QComboBox::activated, this, [this] { OnFileTypeChanged(); });
  connect(sort_orders_, &QComboBox::activated, this, [this] { OnBrowserSortChanged(); });

  for (WispToolBar* bar : {movie_bar_, browser_bar_}) {
    ui::ConnectCommands(bar, *this);
    if (ui::Application* app = ui::Application::Instance()) app->AddIdleToolBar(bar, this);
  }
  ShowMovieToolBar();
  return true;
}

void CMainFrame::FillFileTypes() {
  const ui::StringTable& strings = ProgramResources().Strings();
  for (int id : FileTypeStringIds()) {
    const ui::DocTemplate fields(strings.Find(id).value_or(""), {}, nullptr);
    const std::string name = fields.GetDocString(ui::DocTemplate::kFilterName);
    if (!name.empty()) file_types_->addItem(QString::fromStdString(name), id);
  }
  if (file_types_->count() > 6) file_types_->setCurrentIndex(6);
}

std::string CMainFrame::GetSelectedFilePattern() const {
  const int id = file_types_->currentData().toInt();
  const ui::DocTemplate fields(ProgramResources().Strings().Find(id).value_or(""), {}, nullptr);
  return std::string("*").append(fields.GetDocString(ui::DocTemplate::kFilterExt));
}

void CMainFrame::OnFileTypeChanged() {
  if (!browser_) return;
  const std::string pattern = GetSelectedFilePattern();
  browser_->SetFilePatterns(pattern);
  browser_->AddPatternChoice(pattern);
}

void CMainFrame::OnBrowserSortChanged() {
  if (browser_) browser_->SetSortOrder(sort_orders_->currentData().toInt());
}

bool CMainFrame::SelectBrowserSortOrder(int sort_id) {
  if (sort_orders_->currentData().toInt() == sort_id) return false;
  const int index = sort_orders_->findData(sort_id);
  if (index < 0) return false;
  sort_orders_->setCurrentIndex(index);
  OnBrowserSortChanged();
  return true;
}

bool CMainFrame::SelectFileType(int string_id) {
  const int index = file_types_->findData(string_id);
  if (index < 0 || index == file_types_->currentIndex()) return false;
  file_types_->setCurrentIndex(index);
  return true;
}

bool CMainFrame::SelectFileTypeByPattern(const std::string& pattern) {
  const ui::StringTable& strings = ProgramResources().Strings();
  for (int i = 0; i < file_types_->count(); ++i) {
    const ui::DocTemplate fields(strings.Find(file_types_->itemData(i).toInt()).value_or(""), {}, nullptr);
    if (std::string("*").append(fields.GetDocString(ui::DocTemplate::kFilterExt)) == pattern) {
      file_types_->setCurrentIndex(i);
      return true;
    }
  }
  return false;
}

void CMainFrame::ShowMovieToolBar() {
  browser_bar_->hide();
  movie_bar_->show();
}

void CMainFrame::ShowBrowserToolBar() {
  movie_bar_->hide();
  browser_bar_->show();
}

void CMainFrame::InitialShowWindow(int show_command) {
  const QSize screen = ScreenSize(this);
  int command = show_command;
  if (layout_.main.Valid()) {
    setGeometry(layout_.main.Normal());
    // A main window stored hidden (a hand-edited profile) would leave the
    // program without a window: it is shown normally then.
    command = layout_.main.show_command == ui::kSwHide ? ui::kSwShowNormal
                                                       : static_cast<int>(layout_.main.show_command);
  } else {
    const QWidget* panel = panels_[kEnvironmentPanel];
    setGeometry(DefaultMainFrameRect(screen, panel ? panel->frameGeometry().width() : 0));
  }
  const int free_top = mapToGlobal(GetFreeClientRect().topLeft()).y();
  std::array<QSize, kPanelCount> sizes;
  std::array<QPoint, kPanelCount> positions;
  for (int i = 0; i < kPanelCount; ++i) {
    sizes[i] = panels_[i] ? panels_[i]->frameGeometry().size() : QSize();
    positions[i] = panels_[i] ? layout_.panels[i] : QPoint();
  }
  const std::array<QPoint, kPanelCount> placed = LayoutPanels(screen, positions, sizes, free_top, CaptionHeight());
  for (int i = 0; i < kPanelCount; ++i) {
    if (panels_[i] && IsUnset(layout_.panels[i])) panels_[i]->move(placed[i]);
  }
  // The Line tool's properties page sets how wide the property windows are.
  std::uint16_t page_width = 0;
  std::uint16_t page_height = 0;
  if (const ui::DialogTemplate* page = ProgramResources().FindDialog("133")) {
    page_width = static_cast<std::uint16_t>(page->width);
    DialogUnitsToPixels(page_width, page_height);
  }
  PlacePropertyWindows(screen, free_top, CaptionHeight(), page_width, layout_.dialogs[kToolPropertiesPosition],
                       layout_.dialogs[kInkPropertiesPosition]);
  ShowByCommand(this, command);
  // Whatever the stored or default places say, the windows are seen whole.
  if (!isMaximized() && !isMinimized()) KeepOnScreen(this);
  for (QWidget* panel : panels_) {
    if (panel) KeepOnScreen(panel);
  }
}

bool CMainFrame::IsSameScreenSize() const { return ScreenSize(this) == layout_.previous_screen; }

QRect CMainFrame::GetFreeClientRect() const {
  QRect r = rect();
  if (movie_bar_ && movie_bar_->isVisible()) r.setTop(r.top() + movie_bar_->height());
  if (time_bar_ && time_bar_->isVisible()) r.setTop(r.top() + time_bar_->height());
  if (status_bar_ && status_bar_->isVisible()) r.setBottom(r.bottom() - status_bar_->height());
  return r;
}

bool CMainFrame::IsMovieFrame(const ui::MdiChild* child) const {
  return dynamic_cast<const CWispFrame*>(child) != nullptr;
}

void CMainFrame::AddMovieWindow(ui::MdiChild* frame) {
  if (!frame || !frame->SubWindow()) return;
  open_windows_.emplace_back(frame);
}

void CMainFrame::RemoveMovieWindow(ui::MdiChild* frame) {
  std::erase_if(open_windows_, [frame](const QPointer<ui::MdiChild>& w) { return w == frame; });
  // The title follows once the window has gone from the area.
  QTimer::singleShot(0, this, [this] { UpdateFrameTitle(); });
}

std::vector<ui::MdiChild*> CMainFrame::MovieWindows() const {
  std::vector<ui::MdiChild*> out;
  for (const auto& w : open_windows_) {
    if (w) out.push_back(w);
  }
  return out;
}

std::string CMainFrame::WindowItemText(int index, const std::string& title) {
  const std::string number = std::to_string(index + 1);
  const std::string label = number.size() == 1 ? "&" + number : number.substr(0, 1) + "&" + number.substr(1);
  std::string text = label + " " + title;
  if (text.size() > kMaxWindowItemText) text.resize(kMaxWindowItemText);
  return text;
}

void CMainFrame::RebuildWindowMenu(QMenu* menu) {
  for (QAction* a : window_items_) {
    menu->removeAction(a);
    delete a;
  }
  window_items_.clear();
  std::erase_if(open_windows_, [](const QPointer<ui::MdiChild>& w) { return w.isNull(); });
  if (open_windows_.empty()) return;
  window_items_.push_back(menu->addSeparator());
  ui::MdiChild* active = ActiveChild();
  for (std::size_t i = 0; i < open_windows_.size(); ++i) {
    const std::string title = open_windows_[i]->windowTitle().toStdString();
    QAction* item = menu->addAction(QString::fromStdString(WindowItemText(static_cast<int>(i), title)));
    const CommandId id = kFirstWindowItem + static_cast<CommandId>(i);
    ui::SetCommandId(item, id);
    item->setCheckable(true);
    item->setChecked(open_windows_[i] == active);
    item->setEnabled(!AreControlsHidden());
    connect(item, &QAction::triggered, item, [this, id] { ui::RunCommandFrom(*this, id); });
    window_items_.push_back(item);
  }
}

void CMainFrame::AddRecentFileItems(QMenu* menu, QAction* placeholder) {
  // The template's item stands for the first entry; the others follow it,
  // hidden until the list holds them.
  recent_items_ = {placeholder};
  placeholder_text_ = placeholder->text();
  const QList<QAction*> items = menu->actions();
  const qsizetype after = items.indexOf(placeholder) + 1;
  QAction* before = after < items.size() ? items[after] : nullptr;
  for (std::size_t i = 1; i < ui::RecentFileList::kSize; ++i) {
    auto* item = new QAction(menu);
    ui::SetCommandId(item, kFirstRecentFile + static_cast<CommandId>(i));
    item->setVisible(false);
    menu->insertAction(before, item);
    recent_items_.push_back(item);
  }
  connect(menu, &QMenu::aboutToShow, this, [this] { RefreshRecentFileItems(); });
}

void CMainFrame::RefreshRecentFileItems() {
  ui::Application* app = ui::Application::Instance();
  const ui::RecentFileList* recent = app ? app->RecentFiles() : nullptr;
  const std::size_t count = recent ? recent->Size() : 0;
  const std::string folder = QDir::currentPath().toStdString();
  for (std::size_t i = 0; i < recent_items_.size(); ++i) {
    QAction* item = recent_items_[i];
    if (i < count) {
      item->setText(QString::fromStdString(recent->MenuText(i, folder)));
    } else if (i == 0) {
      // With no entries the item reads "Recent File" and its update greys it.
      item->setText(placeholder_text_);
    }
    item->setVisible(i < count || i == 0);
  }
}

void CMainFrame::TogglePanel(PanelIndex panel) {
  if (QWidget* w = panels_[panel]) w->setVisible(!w->isVisible());
}

void CMainFrame::UpdateFrameCounts(ui::Document& document) {
  std::vector<ui::MdiChild*> frames;
  for (ui::MdiChild* child : Children()) {
    if (child->GetDocument() == &document) frames.push_back(child);
  }
  for (std::size_t i = 0; i < frames.size(); ++i) {
    frames[i]->SetWindowNumber(frames.size() > 1 ? static_cast<int>(i) + 1 : 0);
    frames[i]->OnUpdateFrameTitle();
  }
}

void CMainFrame::OpenNewWindow() {
  ui::MdiChild* child = ActiveChild();
  ui::Document* document = child ? child->GetDocument() : nullptr;
  ui::DocTemplate* templ = document ? document->Template() : nullptr;
  if (!templ) return;
  ui::MdiChild* frame = templ->CreateNewFrame(*document);
  if (!frame) return;
  templ->InitialUpdateFrame(*frame, *document, true);
  UpdateFrameCounts(*document);
}

bool CMainFrame::OnCmdMsg(CommandId id, CommandCode code, CommandUpdate* update) {
  const auto windows = static_cast<CommandId>(open_windows_.size());
  if (id >= kFirstWindowItem && id < kFirstWindowItem + windows) {
    if (code == CommandCode::kUpdate) {
      if (update) {
        update->Enable(!AreControlsHidden());
        update->SetCheck(open_windows_[id - kFirstWindowItem] == ActiveChild() ? 1 : 0);
      }
    } else if (ui::MdiChild* w = open_windows_[id - kFirstWindowItem]) {
      if (w != ActiveChild() || (w->SubWindow() && w->SubWindow()->isMinimized())) {
        Activate(w);
        if (w->SubWindow()->isMinimized()) w->SubWindow()->showNormal();
      }
    }
    return true;
  }
  const auto types = static_cast<CommandId>(file_types_ ? file_types_->count() : 0);
  if (id >= kFirstFileType && id < kFirstFileType + types) {
    const int index = static_cast<int>(id - kFirstFileType);
    if (code == CommandCode::kUpdate) {
      if (update) {
        update->Enable(true);
        update->SetCheck(index == file_types_->currentIndex() ? 1 : 0);
      }
    } else {
      file_types_->setCurrentIndex(index);
      OnFileTypeChanged();
    }
    return true;
  }
  if (IsTimeBarCommand(id) && RouteTo(time_bar_, id, code, update)) return true;
  if (IsPaintPanelCommand(id)) return RouteTo(panels_[kEnvironmentPanel], id, code, update);
  // The tool palette first; the application picks the tools it has none for.
  if (IsToolPaletteCommand(id) && RouteTo(panels_[kToolBoxPanel], id, code, update)) return true;

  for (const auto& [command, panel] : kPanelCommands) {
    if (id != command) continue;
    if (code == CommandCode::kUpdate) {
      if (update) {
        update->Enable(true);
        update->SetCheck(panels_[panel] && panels_[panel]->isVisible() ? 1 : 0);
      }
    } else {
      TogglePanel(panel);
    }
    return true;
  }
  if (own_commands_.Dispatch(id, code, update)) return true;
  switch (id) {
    case 30018:  // Film Strip
      if (code == CommandCode::kUpdate) {
        if (update) {
          update->Enable(time_bar_ != nullptr);
          update->SetCheck(time_bar_ && time_bar_->isVisible() ? 1 : 0);
        }
      } else if (time_bar_) {
        time_bar_->setVisible(!time_bar_->isVisible());
      }
      return true;
    case 30129:  // Window > File Browser
    case 33091:  // File > Browser...
      if (code == CommandCode::kUpdate) {
        if (update) {
          update->Enable(!AreControlsHidden());
          if (id == 30129) update->SetCheck(browser_ && browser_->Frame() && browser_->Frame()->isVisible() ? 1 : 0);
        }
      } else if (browser_ && browser_->Frame()) {
        QWidget* frame = browser_->Frame();
        if (id == 30129 && frame->isVisible()) {
          frame->close();
        } else {
          frame->show();
          ShowBrowserToolBar();
        }
      } else if (parts_.create_browser) {
        parts_.create_browser(*this);
      }
      return true;
    case kNewWindow:
      if (code == CommandCode::kUpdate) {
        if (update) update->Enable(IsMovieFrame(ActiveChild()) && !AreControlsHidden());
      } else if (IsMovieFrame(ActiveChild()) && !AreControlsHidden()) {
        OpenNewWindow();
      }
      return true;
    case 32905:  // no menu item: only its prompt
      if (code == CommandCode::kUpdate && update) update->Enable(true);
      return true;
    default:
      return MdiFrame::OnCmdMsg(id, code, update);
  }
}

int CMainFrame::OnPlayerProgress(PlayerProgress* report) {
  if (!report || report->kind != PlayerProgress::kProgressKind) return 0;
  report->answer = PlayerProgress::kGoOn;
  const auto update = [report] {
    report->answer = report->window->Update(report->done, report->total, report->caption, report->line);
  };
  if (report->done == 0) {
    if (report->total < 3) return 0;
    try {
      if (!parts_.open_progress) return 0;
      report->window = parts_.open_progress(this);
    } catch (...) {
      return 0;
    }
    if (!report->window) return 0;
    update();
  } else if (!report->window) {
    if (report->total >= 3) report->answer = PlayerProgress::kCancel;
  } else if (report->done > report->total) {
    report->window.reset();
  } else {
    update();
    if (report->answer == PlayerProgress::kCancel) report->window.reset();
  }
  return 1;
}

void CMainFrame::SaveFrameSettings() {
  LayoutOwners owners;
  for (int i = 0; i < kPanelCount; ++i) {
    owners.panel_exists[i] = panels_[i] != nullptr;
    if (panels_[i]) layout_.panels[i] = panels_[i]->pos();
    layout_.panel_visible[i] = panels_[i] && panels_[i]->isVisible() ? 1 : 0;
  }
  layout_.time_bar_visible = time_bar_ && time_bar_->isVisible() ? 1 : 0;
  QWidget* browser_frame = browser_ ? browser_->Frame() : nullptr;
  owners.browser_exists = browser_frame != nullptr;
  layout_.browser_visible = browser_frame && browser_frame->isVisible() ? 1 : 0;
  const auto placement_of = [](const QWidget* w) {
    const ui::WindowPlacement p = ui::GetWindowPlacement(w);
    StoredPlacement s;
    s.length = 22;
    s.flags = w->isMaximized() ? StoredPlacement::kRestoreToMaximized : 0;
    s.show_command = static_cast<unsigned>(p.show_command);
    s.minimized = s.maximized = QPoint(-1, -1);
    s.left = p.normal.left();
    s.top = p.normal.top();
    s.right = p.normal.left() + p.normal.width();
    s.bottom = p.normal.top() + p.normal.height();
    return s;
  };
  if (browser_frame) {
    layout_.browser = placement_of(browser_frame);
    layout_.browser_columns = browser_->Columns();
  }
  layout_.main = placement_of(this);
  layout_.tool_properties_exist = 0;
  layout_.ink_properties_exist = 0;
  if (parts_.save_panel_lists) parts_.save_panel_lists(layout_);
  SaveLayout(profile_, layout_, owners, ScreenSize(this));
  if (!browser_frame) layout_.browser_visible = -1;
  layout_.previous_screen = ScreenSize(this);
}

void CMainFrame::UpdateFrameTitle() {
  const QString program = QApplication::applicationDisplayName();
  // The window on top of the area, also while another window of ours
  // (a dialog, a palette) holds the activation.
  QMdiSubWindow* sub = Client()->activeSubWindow();
  if (!sub) sub = Client()->currentSubWindow();
  const QString shown = sub && !sub->isHidden() && sub->widget() ? sub->widget()->windowTitle() : QString();
  const QString title = shown.isEmpty() ? program : shown + " - " + program;
  if (windowTitle() != title) setWindowTitle(title);
}

void CMainFrame::KeepChildInside(QWidget* child) const {
  if (!child) return;
  const QRect area = Client()->viewport()->rect();
  QRect placed = child->geometry();
  placed.setSize(placed.size().boundedTo(area.size()));
  placed.moveLeft(std::max(area.left(), std::min(placed.left(), area.right() + 1 - placed.width())));
  placed.moveTop(std::max(area.top(), std::min(placed.top(), area.bottom() + 1 - placed.height())));
  if (placed != child->geometry()) child->setGeometry(placed);
}

QPoint CMainFrame::CascadePosition(const QWidget* child, QPoint start) const {
  const QRect area = Client()->viewport()->rect();
  const int step = CaptionHeight();
  const auto taken = [this, child](QPoint at) {
    for (QMdiSubWindow* other : Client()->subWindowList()) {
      if (other != child && other->isVisible() && other->pos() == at) return true;
    }
    return false;
  };
  QPoint at = start;
  for (int i = 0; taken(at) && i < 64; ++i) {
    at += QPoint(step, step);
    if (at.x() + child->width() > area.right() + 1 || at.y() + child->height() > area.bottom() + 1) return start;
  }
  return at;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (AreControlsHidden()) HideAllControls(false);
  SaveFrameSettings();
  if (parts_.on_close) parts_.on_close(*this);
  // The file browser only hides when it is closed by itself, so it is left
  // to go with the frame; every other window must agree to close.
  const QWidget* browser_frame = browser_ ? browser_->Frame() : nullptr;
  const auto others_open = [this, browser_frame] {
    QList<QMdiSubWindow*> open = Client()->subWindowList();
    open.removeIf([browser_frame](QMdiSubWindow* sub) { return sub == browser_frame || sub->widget() == browser_frame; });
    return open;
  };
  for (QMdiSubWindow* sub : others_open()) sub->close();
  if (!others_open().isEmpty()) {
    event->ignore();
    return;
  }
  MdiFrame::closeEvent(event);
}

void CMainFrame::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
    // Deactivated in favour of one of our windows: the view that was active
    // is remembered; in favour of another program's window (no active
    // window of ours), nothing is.
    activation_view_ = QApplication::activeWindow() ? ActiveView() : nullptr;
  }
  MdiFrame::changeEvent(event);
}

void CMainFrame::ShowIdlePrompt() {
  if (status_bar_) status_bar_->SetStatusPrompt(WispStatBar::kIdlePrompt, true);
}

void CMainFrame::mouseMoveEvent(QMouseEvent* event) {
  ShowIdlePrompt();
  MdiFrame::mouseMoveEvent(event);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // A Tool Properties window closed by the user (close box, Escape, its
  // button, Ctrl+T) keeps its place for the next one and goes.
  if (type == QEvent::Hide && watched == tool_properties_ && !event->spontaneous() && !controls_hidden_) {
    SetToolPropertiesPosition(tool_properties_->pos());
    tool_properties_->deleteLater();
    tool_properties_ = nullptr;
  }
  if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && time_bar_ && time_bar_->isVisible() &&
      watched != time_bar_ && isActiveWindow() && qobject_cast<QWidget*>(watched) == QApplication::focusWidget()) {
    // Keys reach the time bar too while the mouse rests over it, wherever
    // the focus is.
    if (time_bar_->rect().contains(time_bar_->mapFromGlobal(QCursor::pos()))) {
      auto* key = static_cast<QKeyEvent*>(event);
      QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
      QApplication::sendEvent(time_bar_, &copy);
    }
  }
  if (watched == Client()->viewport()) {
    if (type == QEvent::MouseMove) {
      ShowIdlePrompt();
    } else if (type == QEvent::MouseButtonPress) {
      auto* press = static_cast<QMouseEvent*>(event);
      const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
      if (press->button() == Qt::LeftButton && (press->modifiers() & both) == both && parts_.thumbnail_use) {
        const auto [ram, file] = parts_.thumbnail_use();
        Ui().MessageBox("RAM=" + std::to_string(ram) + "  File=" + std::to_string(file), "Thumbnail Cache",
                        kMbOk | kMbIconAsterisk);
      }
    }
  }
  return MdiFrame::eventFilter(watched, event);
}

}  // namespace mosaro::views
