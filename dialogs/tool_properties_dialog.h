#pragma once
// The tool properties dialogs: modeless windows beside the movie that show
// the current tool's settings and turn every change of a control into one
// settings-change action (action 1) for the active movie and its active
// object, so that it is logged, recorded and undone; they never store a
// setting themselves and show the new value at the next refresh.
//
// PagedDialog owns a PageHost when its settings are split into category
// pages ("&General", "&Time Action"): each page is a template of its own
// whose controls the host makes inside the dialog, over an anchor control
// (105), with one tab per page. The category push buttons of the dialog's
// template become the tabs and are never seen; their mnemonics (Alt+G,
// Alt+T) and the tabs send the same command, which shows the page.
//
// Commands: while the host is not busy a command goes to the host, which
// switches pages for a category button and then hands the command back to
// the dialog; while it is busy a command goes straight to the dialog's own
// handlers (OnDialogCommand).
//
// ToolPropertiesDialog is a tool window shown and moved without taking the
// activation. It opens at the main frame's Tool Properties position; its
// Close button (107), Escape and the close box store its top-left corner
// there and close it (it deletes itself). While it is the active window its
// own keys win over the main window's menu bar and accelerators, as the keys
// of a dialog do: Enter, Escape and its mnemonics (Alt+letter of a shown
// button, or of a static text before a control). Its caption starts with "Object"
// while the active movie has an active object, else with "Tool", followed by
// the template caption from its first colon.

#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/modal_dialog_base.h"
#include "dialogs/page_template_cache.h"
#include "palettes/tool_properties_registry.h"

namespace mosaro {
class IAppHost;
class IEditEngine;
}  // namespace mosaro

namespace mosaro::palettes {
class NumberCombo;
class PictureButton;
}  // namespace mosaro::palettes

class QKeyEvent;

namespace mosaro::dialogs {

class TabSet;

inline constexpr int kPageAnchorId = 105;
inline constexpr int kGeneralCategoryButton = 1125;
inline constexpr int kTimeActionCategoryButton = 1126;
inline constexpr int kToolCloseButton = 107;
inline constexpr int kToolPrefixString = 61332;    // "Tool"
inline constexpr int kObjectPrefixString = 61333;  // "Object"
inline constexpr int kToolPropertiesPrompt = 58097;
inline constexpr int kPageCacheTag = 0x1234;

// What the tool dialogs need of the application, installed at start-up.
struct ToolDialogContext {
  IAppHost* host = nullptr;
  // Whether a pen tablet context is open.
  std::function<bool()> tablet_present;
  // Opens the application's Action Envelope dialog.
  std::function<void()> action_envelope;
  // Runs the application's Load as Sprite command.
  std::function<void()> load_sprite;
};
void SetToolDialogContext(ToolDialogContext context);
const ToolDialogContext& GetToolDialogContext();

// One category page: its index, the dialog's button that stands for it and
// the name of its template.
struct PageRecord {
  int page_index = 0;
  int button_id = 0;
  std::string template_name;
};
using PageList = std::vector<PageRecord>;

class PagedDialog;

class PageHost {
 public:
  PageHost(PagedDialog& dialog, int anchor_id, int low_limit, int high_limit, PageList pages);
  ~PageHost();
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;

  // Builds the cache, the tabs and every page, shows the first page; raises
  // CResourceException when a step fails.
  void Create();
  // See the header comment; false after a category switch, true otherwise.
  bool OnCommand(int id);
  bool IsBusy() const { return busy_; }
  // The page of a category button: its tab selected, the page shown.
  bool ShowPageOfButton(int button_id);
  // The category button of the page shown, 0 when none.
  int CurrentButton() const;
  PageTemplateCache& Cache() { return cache_; }
  TabSet* Tabs() const { return tabs_.get(); }
  const PageList& Pages() const { return pages_; }

 private:
  const PageRecord* FindButton(int button_id) const;

  PageTemplateCache cache_;
  bool busy_ = false;
  PagedDialog& dialog_;
  int low_limit_;
  int high_limit_;
  int anchor_id_;
  std::unique_ptr<TabSet> tabs_;
  PageList pages_;
};

class PagedDialog : public ModalDialogBase {
  Q_OBJECT

 public:
  PagedDialog(const ui::DialogTemplate& tmpl, QWidget* parent);
  ~PagedDialog() override;

  // Builds the host with its pages and tabs; false (and no host) when a page
  // template, a control or the anchor is missing.
  bool CreatePageHost(PageList pages, int anchor_id);
  // Shows the page of a category button; false for another id.
  bool ShowPage(int button_id);
  // The category button of the page shown, 0 when none.
  int GetCurrentPage() const;
  PageHost* Host() const { return host_.get(); }
  // A command as a control sends it (WM_COMMAND).
  void SendCommand(int id) { OnCommand(id); }

 protected:
  void OnCommand(int id) final;
  // The dialog's own handlers; the base answers Help.
  virtual void OnDialogCommand(int id);

 private:
  std::unique_ptr<PageHost> host_;
};

class ToolPropertiesDialog : public PagedDialog, public palettes::ToolDialogWindow {
  Q_OBJECT

 public:
  // The dialog of the program's template `template_id`, owned by `parent`
  // (the main window when null).
  explicit ToolPropertiesDialog(int template_id, QWidget* parent = nullptr);
  ~ToolPropertiesDialog() override;

  int GetTemplateId() const override { return template_id_; }
  // The caption's prefix, then the tool's controls.
  void UpdateFromSettings() final;
  QWidget* Window() override { return this; }
  int CaptionPrefix() const { return prefix_; }

  // Makes a dialog of the class, set up and refreshed, not shown (the
  // registry's factories).
  template <class T>
  static palettes::ToolDialogWindow* Make(int template_id) {
    auto* dialog = new T(template_id);
    dialog->InitializeDialog();
    return dialog;
  }

 protected:
  // The class library's set-up: data exchange, then the move to the stored
  // position. Tools run their own steps around it (InitTool).
  void OnInitDialog() override;
  // The tool's set-up; the base runs the base set-up and the refresh.
  virtual void InitTool();
  void BaseInit();
  // The tool's controls from the settings; never writes a setting.
  virtual void RefreshControls() {}
  void OnCancel() override;
  void OnDialogCommand(int id) override;
  // The tool's own commands (clicks of its controls).
  virtual void OnToolCommand(int) {}
  // A number combo's change (edit id, code). A field that loses the focus
  // with the value the page last showed or wrote reports nothing: moving
  // through the fields, switching pages or leaving the window changes no
  // setting.
  virtual void OnNumberField(int, int) {}
  virtual std::string CaptionTail(const std::string& caption) const;

  void closeEvent(QCloseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The control an Alt+letter key stands for in this dialog, or null.
  QWidget* MnemonicTarget(const QKeyEvent& key) const;

  // Settings as the tools see them (the active object's first).
  std::int16_t ShortSetting(std::string_view key) const;
  double DoubleSetting(std::string_view key) const;
  IAppHost* AppHost() const;
  // The active movie's engine, or null.
  IEditEngine* ActiveEngine() const;
  // Action 1 with the one key for the active movie and its active object.
  void SetIntSetting(std::string_view key, std::int16_t value);
  void SetRealSetting(std::string_view key, double value);

  // Control helpers.
  void SetCheck(int id, bool on);
  bool IsChecked(int id) const;
  palettes::NumberCombo* Combo(int id) const;
  // Attaches a combo to its slider and hears its changes; false when either
  // is missing.
  bool AttachCombo(int edit_id, int slider_id, std::int32_t minimum, std::int32_t maximum);
  // The combo's value (remembered as shown) and a text limit of `limit`
  // characters.
  void ShowComboValue(int edit_id, std::int32_t value, int limit);
  // The edit's text as a signed number (0 when it has none).
  std::int32_t ReadSignedText(int edit_id) const;
  void SetPicture(int button_id, int bitmap_id);
  palettes::PictureButton* Picture(int id) const;

 private:
  void UpdateCaptionPrefix();
  void OnComboChanged(int id, int code);

  int template_id_;
  std::map<int, std::int32_t> field_values_;  // what each field last showed or wrote
  int prefix_ = 0;
  std::string caption_;
};

// Installs the factories of the tool dialogs in the registry.
void RegisterToolPropertiesDialogs();

}  // namespace mosaro::dialogs
