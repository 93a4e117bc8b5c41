/*
 * Connects the program's command ids to the functions that carry them out, and passes idle passes
 * and stray exceptions on to the application object. All the wiring happens once, in the
 * constructor; after that the command table calls the stored handlers and the update handlers
 * decide whether an item is enabled. The handlers reach the program's state through app_.
 */
#include "app/qt_application.h"

#include "app/about_box.h"
#include "app/action_envelope_command.h"
#include "app/app_commands.h"
#include "app/edit_commands.h"
#include "app/help_pages.h"
#include "app/new_movie.h"
#include "app/panels.h"
#include "app/preferences_dialog.h"
#include "dialogs/modal_dialog_base.h"
#include "resources/pictures.h"
#include "views/main_frame.h"

namespace mosaro {
namespace {

constexpr CommandId kPreferences = 30000;
constexpr CommandId kFileNew = 57600;
constexpr CommandId kFileOpen = 57601;
// Both ends belong to the range, so there are four recent file commands, with indexes 0 to 3.
constexpr CommandId kFirstRecentFile = 57616, kLastRecentFile = 57619;
constexpr CommandId kAbout = 57664;
constexpr CommandId kHelpCommands[] = {30132, 57666, 57670, 30133, 30139, 30135,
                                           30136, 30138, 32977, 33073, 33072};
constexpr CommandId kOverviewCommand = 30139;
// Help items that are routed but do nothing.
constexpr CommandId kQuietHelpItem = 30137;
constexpr CommandId kQuietHelpFirst = 30140, kQuietHelpLast = 30143;

}  // namespace

// app is kept by reference and the handlers capture this, so both objects must live as long as
// commands can arrive.
CWispQtApplication::CWispQtApplication(int& argc, char** argv, CWispApp& app)
    : ui::Application(argc, argv), app_(app) {
  // Every window without an icon of its own shows the program's, and the
  // desktop pairs the windows with the program's entry by its id.
  setWindowIcon(ProgramIcon());
  setDesktopFileName(QString::fromLatin1(kApplicationId));
  // The name the main window's title ends with.
  setApplicationDisplayName(QStringLiteral("Mosaro Studio"));
  app_.SetCommandTarget(this);
  dialogs::SetHelpHandler([](int help_id) { OpenHelpTopic(static_cast<std::uint32_t>(help_id)); });
  Commands().On(kPreferences, [this](CommandId) { OnPreferences(app_); });
  Commands().On(kFileNew, [this](CommandId) { OnFileNew(app_); });
  // New is disabled while the frame hides its controls. With no frame at all it stays enabled.
  Commands().OnUpdate(kFileNew, [](CommandUpdate& update) {
    views::CMainFrame* frame = views::CMainFrame::Get();
    update.Enable(!(frame && frame->AreControlsHidden()));
  });
  Commands().On(kAbout, [this](CommandId) { OnAbout(app_); });
  Commands().On(kFileOpen, [this](CommandId) { app_.OnFileOpen(); });
  // The offset in the range is the index in the list: 57618 opens entry 2.
  Commands().OnRange(kFirstRecentFile, kLastRecentFile,
                     [this](CommandId id) { app_.OnOpenRecentFile(id - kFirstRecentFile); });
  Commands().OnUpdateRange(kFirstRecentFile, kLastRecentFile, [this](CommandUpdate& update) {
    views::CMainFrame* frame = views::CMainFrame::Get();
    // With two recent files, 57616 and 57617 can be enabled, but 57618 gives 2 < 2 and is
    // disabled.
    update.Enable(update.Id() - kFirstRecentFile < app_.RecentFiles().Size() && !(frame && frame->AreControlsHidden()));
  });
  Commands().On(kActionEnvelopeCommand, [this](CommandId) { OnActionEnvelope(app_); });
  AddEditCommands(Commands(), app_);
  AddApplicationCommands(Commands(), app_);
  AddPanelCommands(Commands(), app_);
  Commands().OnUpdate(kFileOpen, [](CommandUpdate& update) {
    views::CMainFrame* frame = views::CMainFrame::Get();
    update.Enable(!(frame && frame->AreControlsHidden()));
  });
  // One handler serves the whole list, since the command id it receives also serves as the topic
  // to open.
  for (CommandId id : kHelpCommands) {
    Commands().On(id, [this](CommandId command) {
      app_.Help().MapHelpRequest(ui::HelpMenuKind(command), 0, 0, 0);
      OpenHelpTopic(command);
    });
  }
  Commands().OnUpdate(kOverviewCommand, [](CommandUpdate& update) { update.Enable(true); });
  Commands().On(kQuietHelpItem, [](CommandId) {});
  Commands().OnRange(kQuietHelpFirst, kQuietHelpLast, [](CommandId) {});
}

bool CWispQtApplication::OnIdle(int count) {
  // The base class's idle pass is handed over as a callback, so the application object decides
  // when it runs. The qualified call is needed: a plain OnIdle would come back to this override
  // and recurse.
  return app_.OnIdle(count, [this, count] { return ui::Application::OnIdle(count); });
}

void CWispQtApplication::ReportException(std::exception_ptr error) { app_.ProcessWndProcException(error); }

}  // namespace mosaro
