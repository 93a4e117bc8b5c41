/*
 * Exercises a registry that maps a dialog template id to a factory and makes tool dialogs on
 * demand. Registering an id again replaces its factory, and registering an empty one removes it. A
 * failed or absent factory yields null, so callers have one case to check. A dialog is handed over
 * hidden and belongs to the caller. The registrations outlive a single test, so the fixture
 * removes the ids it uses.
 */
#include "palettes/tool_properties_registry.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>
#include <stdexcept>

namespace mosaro::palettes {
namespace {

// Being both a widget and the tool interface lets the registry's cast find the interface again
// from a bare QWidget pointer.
class StubDialog : public QWidget, public ToolDialogWindow {
 public:
  explicit StubDialog(int id) : id_(id) {}
  int GetTemplateId() const override { return id_; }
  void UpdateFromSettings() override { ++refreshes; }
  QWidget* Window() override { return this; }
  int refreshes = 0;

 private:
  int id_;
};

class RegistryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int id : {9001, 9002}) RegisterToolPropertiesDialog(id, {});
  }
};

TEST_F(RegistryTest, MakesTheDialogOfItsTemplateOnly) {
  RegisterToolPropertiesDialog(9001, [](int id) { return new StubDialog(id); });
  EXPECT_TRUE(IsToolPropertiesDialogRegistered(9001));
  EXPECT_FALSE(IsToolPropertiesDialogRegistered(9002));
  EXPECT_EQ(CreateToolPropertiesDialog(9002), nullptr);

  ToolDialogWindow* made = CreateToolPropertiesDialog(9001);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetTemplateId(), 9001);
  EXPECT_EQ(AsToolDialogWindow(made->Window()), made);
  EXPECT_FALSE(made->Window()->isVisible()) << "the caller shows it";
  // Deleting through the widget pointer works because QWidget has a virtual destructor, which
  // reaches the stub.
  delete made->Window();

  QWidget plain;
  EXPECT_EQ(AsToolDialogWindow(&plain), nullptr);
  EXPECT_EQ(AsToolDialogWindow(nullptr), nullptr);
}

TEST_F(RegistryTest, ReplacingAndRemovingFactories) {
  // Both factories ignore the requested id and return fixed numbers, so the template id reveals
  // which of them ran.
  RegisterToolPropertiesDialog(9001, [](int) { return new StubDialog(1); });
  RegisterToolPropertiesDialog(9001, [](int) { return new StubDialog(2); });
  ToolDialogWindow* made = CreateToolPropertiesDialog(9001);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetTemplateId(), 2) << "the later factory replaces the first";
  delete made->Window();

  RegisterToolPropertiesDialog(9001, {});
  EXPECT_FALSE(IsToolPropertiesDialogRegistered(9001));
  EXPECT_EQ(CreateToolPropertiesDialog(9001), nullptr);
}

TEST_F(RegistryTest, AFailingFactoryMakesNothing) {
  RegisterToolPropertiesDialog(9001, [](int) -> ToolDialogWindow* { return nullptr; });
  // An exception must not leave the create call; it ends in the same null as a factory that
  // returns nothing.
  RegisterToolPropertiesDialog(9002, [](int) -> ToolDialogWindow* { throw std::runtime_error("no template"); });
  EXPECT_EQ(CreateToolPropertiesDialog(9001), nullptr);
  EXPECT_EQ(CreateToolPropertiesDialog(9002), nullptr);
}

}  // namespace
}  // namespace mosaro::palettes
