// The main frame's Tool Properties and Ink Properties windows and its
// colour picking (main_frame.h).

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QScreen>
#include <cmath>

#include "actions/setting_commands.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/settings.h"
#include "core/interfaces/time_edit.h"
#include "platform/plugins/abi/ink_abi.h"
#include "resources/program_resources.h"
#include "views/drawing_utilities.h"
#include "views/frame_view.h"
#include "views/main_frame.h"
#include "views/window_layout.h"

namespace mosaro::views {
namespace {

constexpr CommandId kToolProperties = 30085;
constexpr CommandId kInkProperties = 30086;
constexpr CommandId kPickColor = 33040;
constexpr int kFloatingSelectionPage = 193;
constexpr int kToolPropertiesText = 61338;
constexpr int kObjectPropertiesText = 61339;

ToolPropertiesHooks& Hooks() {
  // Built at the first call, so the hooks can be set from another file's static initialisation.
  static ToolPropertiesHooks hooks;
  return hooks;
}

bool GrabScreenPixel(QPoint at, RGBColor& color) {
  QScreen* screen = QGuiApplication::screenAt(at);
  if (!screen) return false;
  // The grab counts from the screen's own corner: the point (2000, 50) on a screen that starts at
  // (1920, 0) becomes (80, 50).
  const QPoint local = at - screen->geometry().topLeft();
  const QImage pixel = screen->grabWindow(0, local.x(), local.y(), 1, 1).toImage();
  if (pixel.isNull() || pixel.width() < 1 || pixel.height() < 1) return false;
  const QRgb rgb = pixel.pixel(0, 0);
  color = RGBColor(static_cast<std::uint8_t>(qRed(rgb)), static_cast<std::uint8_t>(qGreen(rgb)),
                   static_cast<std::uint8_t>(qBlue(rgb)));
  return true;
}

CMainFrame::ScreenPixelReader& ScreenReader() {
  static CMainFrame::ScreenPixelReader reader = GrabScreenPixel;
  return reader;
}

std::string StringSetting(IAppHost* host, std::string_view key) {
  if (!host) return {};
  ComPtr<ISettingValue> value(host->GetSettingValue(key));
  // A missing setting, one of another type and a null string all give an empty string, so callers
  // can't tell them from an empty value.
  return value && value->GetType() == SettingType::kString && value->GetString() ? value->GetString() : "";
}

ComPtr<IPluginPropertyPage> PageOf(IInkInstance* ink) {
  ComPtr<IPluginPropertyPage> page;
  if (ink) ink->QueryInterface(IPluginPropertyPage::kIid, page.OutVoid());
  return page;
}

// The movie view whose window lies under a screen point of the MDI area:
// the topmost visible window there, when it is a movie window and the point
// is in its view.
CFrameView* ViewAt(const CMainFrame& frame, QPoint screen) {
  const QMdiArea& client = *frame.Client();
  // A window can reach past the visible part of the MDI area, so points outside the viewport are
  // ruled out first.
  if (!client.viewport()->rect().contains(client.viewport()->mapFromGlobal(screen))) return nullptr;
  const QList<QMdiSubWindow*> windows = client.subWindowList(QMdiArea::StackingOrder);
  // StackingOrder lists the topmost window last, hence the walk from the end.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    QMdiSubWindow* window = *it;
    if (!window->isVisible() || !window->rect().contains(window->mapFromGlobal(screen))) continue;
    for (ui::MdiChild* child : frame.Children()) {
      if (child->SubWindow() != window) continue;
      auto* view = dynamic_cast<CFrameView*>(child->GetView());
      return view && view->rect().contains(view->mapFromGlobal(screen)) ? view : nullptr;
    }
    // The topmost window under the point decides. If it is no movie window, the search stops
    // instead of finding a movie hidden below it.
    return nullptr;
  }
  return nullptr;
}

}  // namespace

// The previous hooks are returned, so a caller can put them back later.
ToolPropertiesHooks SetToolPropertiesHooks(ToolPropertiesHooks hooks) { return std::exchange(Hooks(), std::move(hooks)); }

CMainFrame::ScreenPixelReader CMainFrame::SetScreenPixelReader(ScreenPixelReader reader) {
  // An empty reader brings back the built-in screen grab, so ScreenReader always holds something
  // callable.
  return std::exchange(ScreenReader(), reader ? std::move(reader) : ScreenPixelReader(GrabScreenPixel));
}

bool CMainFrame::ReadScreenPixel(QPoint screen, RGBColor& color) { return ScreenReader()(screen, color); }

void CMainFrame::AddPropertyCommands() {
  own_commands_.On(kToolProperties, [this](CommandId) { OnToolProperties(); });
  own_commands_.OnUpdate(kToolProperties, [this](CommandUpdate& update) {
    update.Enable(true);
    update.SetCheck(tool_properties_ ? 1 : 0);
    auto* view = dynamic_cast<CFrameView*>(ActiveView());
    IEditEngine* engine = view ? view->GetEngine() : nullptr;
    // With an object active in the edit engine the menu item names object properties instead of
    // tool properties.
    const int text = engine && engine->GetActiveObject() ? kObjectPropertiesText : kToolPropertiesText;
    if (std::optional<std::string> s = ProgramResources().Strings().Find(text)) update.SetText(*s);
  });
  own_commands_.On(kInkProperties, [this](CommandId) {
    if (ink_properties_) {
      // The page is reached through current_ink_, so it is closed before that reference is
      // released.
      if (ComPtr<IPluginPropertyPage> page = PageOf(current_ink_.get())) page->ClosePage();
      delete ink_properties_.data();
      current_ink_.Release();
    } else {
      // Opened by the user: active.
      ShowInkPage(true);
    }
  });
  own_commands_.OnUpdate(kInkProperties, [this](CommandUpdate& update) {
    update.Enable(true);
    update.SetCheck(ink_properties_ ? 1 : 0);
  });
  own_commands_.On(kPickColor, [this](CommandId) { PickColorUnderCursor(); });
  own_commands_.OnUpdate(kPickColor, [](CommandUpdate& update) { update.Enable(true); });
}

// Tool Properties.

bool CMainFrame::ShowToolPropertiesPage(int page, bool activate) {
  const auto show = [activate](QWidget* window) {
    // Qt reads this attribute while showing the window, so it is set before show().
    window->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    window->show();
    KeepOnScreen(window);
    if (activate) {
      window->raise();
      window->activateWindow();
    }
  };
  // The page asked for is already open: its window is kept, and without activate nothing changes.
  if (tool_properties_ && tool_properties_page_ == page) {
    if (activate) {
      tool_properties_->raise();
      tool_properties_->activateWindow();
    }
    return true;
  }
  if (tool_properties_) {
    // The guarded pointer turns null if hiding the window or creating the next one destroys it,
    // which makes the delete below harmless.
    QPointer<QWidget> old = tool_properties_;
    SetToolPropertiesPosition(old->pos());
    // Cleared before the hook runs, so a page that can't be made leaves no pointer to the old
    // window.
    tool_properties_ = nullptr;
    old->hide();
    if (page != 0 && Hooks().create) {
      if (QWidget* next = Hooks().create(*this, page)) {
        tool_properties_ = next;
        tool_properties_page_ = page;
        show(next);
      }
    }
    delete old.data();
    // Replacing succeeds even when no new window came: page 0 is the way to close the window. With
    // nothing open at the start, a failed creation returns false instead.
    return true;
  }
  if (page == 0) return true;
  // This page needs a floating layer in the active view. The check applies only when no properties
  // window is open yet.
  if (page == kFloatingSelectionPage) {
    auto* view = dynamic_cast<CFrameView*>(ActiveView());
    IEditEngine* engine = view ? view->GetEngine() : nullptr;
    if (!engine || !engine->GetFloatingLayer()) return false;
  }
  QWidget* window = Hooks().create ? Hooks().create(*this, page) : nullptr;
  if (!window) return false;
  tool_properties_ = window;
  tool_properties_page_ = page;
  show(window);
  return true;
}

void CMainFrame::OnToolProperties() {
  if (tool_properties_) {
    tool_properties_->close();
    return;
  }
  // Page 0 stands for no page, so the command then opens nothing.
  const int page = Hooks().current_page ? Hooks().current_page() : 0;
  if (page != 0) ShowToolPropertiesPage(page, true);
}

// Ink Properties.

bool CMainFrame::BuildInkProperties() {
  bool active = false;
  if (ink_properties_) {
    // Read before the window is deleted, so that the rebuilt page takes the focus only if the old
    // one had it.
    active = ink_properties_->isActiveWindow();
    // This must reach the old ink, because ShowInkPage replaces current_ink_.
    if (ComPtr<IPluginPropertyPage> page = PageOf(current_ink_.get())) page->ClosePage();
    delete ink_properties_.data();
  }
  ShowInkPage(active);
  return true;
}

void CMainFrame::ShowInkPage(bool active) {
  current_ink_ = ComPtr<IInkInstance>(host_ ? host_->GetCurrentInk() : nullptr);
  ComPtr<IInk> named;
  if (current_ink_) current_ink_->QueryInterface(IInk::kIid, named.OutVoid());
  // The name is kept for UpdateInkProperties, which compares it with the "ink" setting to notice a
  // change of ink.
  current_ink_name_ = named ? named->GetName() : std::string();
  if (ComPtr<IPluginPropertyPage> page = PageOf(current_ink_.get())) {
    // This function stores no window itself; ink_properties_ is filled by SetInkPropertiesWindow.
    page->ShowPage(static_cast<QWidget*>(this), active ? 1 : 0);
  }
}

void CMainFrame::UpdateInkProperties() {
  if (!ink_properties_) return;
  // Only a changed name rebuilds the page; otherwise the open one is just refreshed.
  if (StringSetting(host_, "ink") != current_ink_name_) BuildInkProperties();
  // Tested again because the rebuild deletes the old window, and the new ink may have no page to
  // show.
  if (ink_properties_) {
    if (ComPtr<IPluginPropertyPage> page = PageOf(current_ink_.get())) page->RefreshPage();
  }
}

void CMainFrame::SetInkPropertiesWindow(QWidget* window, bool activate) {
  // Handing in the window already held must not delete it.
  if (ink_properties_ && ink_properties_ != window) delete ink_properties_.data();
  ink_properties_ = window;
  if (!window) return;
  // The flags are passed along because setParent without them would turn the window into a child
  // embedded in the frame. Changing the parent also hides it, so show() has to follow.
  if (window->parentWidget() != this) window->setParent(this, window->windowFlags() | Qt::Tool);
  const QPoint at = GetDialogPosition(kInkPropertiesPosition);
  if (!IsUnset(at)) window->move(at);
  window->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
  window->show();
  KeepOnScreen(window);
  if (activate) window->activateWindow();
}

void CMainFrame::CloseInkProperties() {
  if (ink_properties_) {
    // The position has to be read before the window is deleted.
    SetInkPropertiesPosition(ink_properties_->pos());
    delete ink_properties_.data();
  }
  ink_properties_ = nullptr;
  current_ink_.Release();
}

// Colour picking.

bool CMainFrame::HitTestMovieView(QPoint screen, MovieViewAt& hit) const {
  CFrameView* view = ViewAt(*this, screen);
  IEditEngine* engine = view ? view->GetEngine() : nullptr;
  if (!engine) return false;
  const QPoint client = view->mapFromGlobal(screen);
  const RealPoint image = view->GetSite()->ClientToImage(view->GetSite()->ClientToCanvas({client.x(), client.y()}));
  hit.image = QPointF(image.x, image.y);
  const double duration = engine->GetFrameDuration();
  // Adding 0.5 rounds to the nearest frame: time 0.119 at 0.04 per frame gives 2.975, which
  // becomes 3 where plain truncation would give 2. A duration of zero or less gives frame 0.
  hit.frame = duration > 0.0 ? static_cast<std::int32_t>(view->GetTime() / duration + 0.5) : 0;
  hit.view = view;
  IMovieDocument* document = view->GetMovieDocument();
  hit.path = document ? document->GetPathName() : std::string();
  return true;
}

bool CMainFrame::PickImageColor(QPoint screen, RGBAColor& color) const {
  CFrameView* view = ViewAt(*this, screen);
  if (!view) return false;
  const QPoint client = view->mapFromGlobal(screen);
  if (!view->rect().contains(client)) return false;
  IEditEngine* engine = view->GetEngine();
  ITimeEdit* edit = engine ? engine->GetTimeEdit() : nullptr;
  if (!edit) return false;
  const RealPoint p = view->GetSite()->ClientToImage(view->GetSite()->ClientToCanvas({client.x(), client.y()}));
  // floor sends -0.3 to -1, which the range check rejects; a bare cast would give 0 and pick the
  // edge pixel for a point outside the image.
  const auto x = static_cast<std::int32_t>(std::floor(p.x));
  const auto y = static_cast<std::int32_t>(std::floor(p.y));
  if (x < 0 || y < 0 || x >= engine->GetFrameWidth() || y >= engine->GetFrameHeight()) return false;
  // Failed results and exceptions both end in false with color untouched, so PickColorUnderCursor
  // can fall back to the screen.
  try {
    ComPtr<IPict> frame(edit->GetFrameInto(view->GetTime(), nullptr));
    ComPtr<IPictAccess> access;
    if (!frame || Failed(frame->OpenAccess(kPictKindColor, kPictAccessRead, access.Out())) || !access) return false;
    std::uint8_t rgba[4];
    if (Failed(access->ReadRun(rgba, x, y, 1))) return false;
    color = RGBAColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    return true;
  } catch (...) {
    return false;
  }
}

void CMainFrame::PickColorUnderCursor() {
  const QPoint at = QCursor::pos();
  RGBColor color;
  RGBAColor image;
  // The movie's own pixel comes first, read from the frame at the view's time and not from what
  // the screen shows there. Its alpha is dropped. Elsewhere the screen pixel is used, and if that
  // can't be read either, the current colour stays.
  if (PickImageColor(at, image)) {
    color = RGBColor(image.red, image.green, image.blue);
  } else if (!ReadScreenPixel(at, color)) {
    return;
  }
  if (host_) ChangeColor(host_, color);
}

}  // namespace mosaro::views

