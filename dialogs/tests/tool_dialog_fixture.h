#pragma once
// A host for the tool properties dialogs: the environment's default
// settings, an Execute that records every action as text and applies its
// parameters to the settings (as the settings change does), an optional
// active movie with an engine, and the tablet flag.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <string>
#include <vector>

#include "core/com_ptr.h"
#include "core/interfaces/action.h"
#include "core/interfaces/settings.h"
#include "dialogs/tool_pages.h"
#include "dialogs/tool_properties_dialog.h"
#include "palettes/number_combo.h"
#include "palettes/tool_properties_registry.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"

namespace mosaro::dialogs::test {

class ToolDialogTest : public ::testing::Test {
 protected:
  ToolDialogTest();
  ~ToolDialogTest() override;

  // The registered dialog of the template, set up but not shown.
  template <class T = ToolPropertiesDialog>
  T* Open(int template_id) {
    palettes::ToolDialogWindow* made = palettes::CreateToolPropertiesDialog(template_id);
    EXPECT_TRUE(made) << "dialog " << template_id;
    if (!made) return nullptr;
    opened_.emplace_back(made->Window());
    return dynamic_cast<T*>(made);
  }
  // Makes an active movie (with an engine) the host's context.
  mosaro::test::RecordingMovieDocument& ActivateMovie();
  // Gives the active movie an active object of the shaper kind.
  void SetActiveObject(const std::string& kind);

  void SetShort(const std::string& key, std::int16_t value);
  void SetDouble(const std::string& key, double value);
  std::int16_t Short(const std::string& key) const;
  double Double(const std::string& key) const;

  // Types the text into an edit (replacing what it shows), then Enter.
  static void TypeAndEnter(QWidget* edit, const std::string& text);
  static void Click(QWidget* dialog, int id);

  ComPtr<mosaro::test::RecordingAppHost> host_;
  // Each executed action: "id arg key=value ...".
  std::vector<std::string> actions_;
  bool tablet_ = false;
  int envelope_dialogs_ = 0;
  ComPtr<mosaro::test::RecordingMovieDocument> movie_;

 private:
  std::vector<QPointer<QWidget>> opened_;
};

// The text of a value as the fixture records it.
std::string ValueText(ISettingValue* value);

}  // namespace mosaro::dialogs::test
