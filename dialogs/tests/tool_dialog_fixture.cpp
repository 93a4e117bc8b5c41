/*
 * Stands in for the host application around a tool properties dialog. The constructor fills a
 * settings table with defaults, installs an execute callback, sets a context that points back into
 * the fixture and registers the dialogs. When an action is executed, the callback turns it into
 * one line of text and copies its parameters into the same table, so the next refresh reads what
 * was just written. The destructor takes the dialogs down before it clears the context.
 */
#include "dialogs/tests/tool_dialog_fixture.h"

#include <QAbstractButton>
#include <cstdio>

#include "actions/environment_settings.h"
#include "core/com_object.h"
#include "core/interfaces/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/profile/profile.h"
#include "platform/ui/dialog_builder.h"
#include "tests/support/recording_shaper.h"

namespace mosaro::dialogs::test {

// Doubles go through %g, which keeps six significant digits and drops trailing zeros: 42.0 gives
// "42" and 0.55 gives "0.55". A type other than short or double gives "?".
std::string ValueText(ISettingValue* value) {
  if (!value) return "null";
  if (value->GetType() == SettingType::kShort) return std::to_string(value->GetShort());
  if (value->GetType() == SettingType::kDouble) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value->GetDouble());
    return text;
  }
  return "?";
}

ToolDialogTest::ToolDialogTest() : host_(NewComObject<mosaro::test::RecordingAppHost>()) {
  host_->settings = ComPtr<ISettingsTable>(CreateSettingsTable());
  RegisterDefaultSettings(host_->settings.get(), Profile::Parse(""));
  host_->execute = [this](IAction* action) {
    std::string line = std::to_string(action->GetId()) + " " + std::to_string(action->GetArgument());
    ISettingsTable* params = action->GetParameters();
    ComPtr<IStringList> keys(params->GetKeyList());
    for (int i = 0; i < keys->GetCount(); ++i) {
      const std::string& key = keys->GetAt(i);
      ISettingValue* value = params->Lookup(key);
      line += " " + key + "=" + ValueText(value);
      // The action keeps its own value; the table gets a clone. Storing it at once matters to
      // dialogs that compare with the current setting before they act.
      host_->settings->SetValueAndRelease(key, value->Clone(), nullptr);
    }
    actions_.push_back(line);
    return kActionDone;
  };
  // The lambdas read tablet_ when called, so a test can change the flag after construction.
  SetToolDialogContext({host_.get(), [this] { return tablet_; }, [this] { ++envelope_dialogs_; }, {}});
  RegisterToolPropertiesDialogs();
}

ToolDialogTest::~ToolDialogTest() {
  // A test may delete a dialog itself; its QPointer is then null and the delete does nothing.
  for (QPointer<QWidget>& w : opened_) delete w.data();
  SetToolDialogContext({});
}

mosaro::test::RecordingMovieDocument& ToolDialogTest::ActivateMovie() {
  // Later calls reuse the movie, so an engine state set by a test survives SetActiveObject.
  if (!movie_) movie_ = ComPtr<mosaro::test::RecordingMovieDocument>(NewComObject<mosaro::test::RecordingMovieDocument>("movie"));
  host_->active_document = movie_.get();
  return *movie_;
}

void ToolDialogTest::SetActiveObject(const std::string& kind) {
  mosaro::test::RecordingMovieDocument& movie = ActivateMovie();
  auto object = ComPtr<mosaro::test::RecordingObjectInstance>(NewComObject<mosaro::test::RecordingObjectInstance>());
  object->settings = ComPtr<ISettingsTable>(CreateSettingsTable());
  object->shaper = ComPtr<IShaper>(static_cast<IShaper*>(NewComObject<mosaro::test::RecordingShaper>(kind)));
  movie.engine->active_object = std::move(object);
}

void ToolDialogTest::SetShort(const std::string& key, std::int16_t value) {
  host_->settings->SetValueAndRelease(key, CreateShortValue(value), nullptr);
}

void ToolDialogTest::SetDouble(const std::string& key, double value) {
  host_->settings->SetValueAndRelease(key, CreateDoubleValue(value), nullptr);
}

std::int16_t ToolDialogTest::Short(const std::string& key) const { return host_->settings->Lookup(key)->GetShort(); }
double ToolDialogTest::Double(const std::string& key) const { return host_->settings->Lookup(key)->GetDouble(); }

void ToolDialogTest::TypeAndEnter(QWidget* edit, const std::string& text) {
  ASSERT_TRUE(edit);
  edit->setFocus(Qt::OtherFocusReason);
  // With the old text selected, the first typed key replaces it.
  qobject_cast<QLineEdit*>(edit)->selectAll();
  QTest::keyClicks(edit, QString::fromStdString(text));
  QTest::keyClick(edit, Qt::Key_Return);
}

void ToolDialogTest::Click(QWidget* dialog, int id) {
  auto* button = qobject_cast<QAbstractButton*>(ui::FindControl(dialog, id));
  ASSERT_TRUE(button) << "control " << id;
  button->click();
}

}  // namespace mosaro::dialogs::test
