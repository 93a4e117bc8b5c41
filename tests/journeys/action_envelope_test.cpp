// Choosing an action envelope preset in the Action Envelope dialog and seeing
// a new object of the current tool follow that curve over its segment.

#include <QDialog>
#include <QTest>

#include "app/movie_doc.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/named_object_registry.h"
#include "core/interfaces/object_instance.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/string_list.h"
#include "dialogs/action_envelope_dialog.h"
#include "shapers/envelope_presets.h"
#include "shapers/object_keys.h"
#include "shapers/shaper.h"
#include "tests/journeys/journey.h"

namespace mosaro::test {
namespace {

// A tool whose objects scale over their segment.
class ScalingKind final : public CShaper {
 public:
  const char* GetKindName() override { return "Scaling Test"; }
  IUnknown* CreateInstance() override { return NewShaper<ScalingKind>().Detach(); }
  IStringList* GetAnimatedKeys() override {
    static ComPtr<IStringList> keys;
    return KeyList(keys, {"xScale"});
  }
  IStringList* GetFixedKeys() override {
    static ComPtr<IStringList> keys;
    return KeyList(keys, {"action envelope"});
  }
  IStringList* GetEnvironmentKeys() override { return GetFixedKeys(); }
  IStringList* GetGeometryKeys() override { return GetAnimatedKeys(); }
  IStringList* GetEditKeys() override { return GetAnimatedKeys(); }
};

class ActionEnvelopeJourney : public Journey {
 protected:
  void SetUp() override {
    ComPtr<IShaper> prototype = CShaper::NewShaper<ScalingKind>();
    App().GetHost()->GetShaperRegistry()->Register(prototype.get());
    App().GetEnvironment()->SetValueAndRelease("shaper", CreateStringValue("Scaling Test"), nullptr);
  }

  // Draws a new object of the current tool over 0..1 s whose scale runs
  // from 1 to 5, made from the environment as a new object is; it stays
  // the active object.
  void DrawNewObject() {
    IEditEngine* engine = ActiveDocument()->GetEngine();
    ComPtr<IUnknown> shaper(App().GetHost()->GetCurrentShaper());
    auto info = QueryAs<IShaperInfo>(shaper.get());
    ComPtr<ISettingsTable> parameters(App().GetHost()->BuildInkBrushSettings(info->GetEnvironmentKeys()));
    parameters->SetValueAndRelease("shaper", CreateStringValue("Scaling Test"), nullptr);
    parameters->SetValueAndRelease("timeMode", CreateShortValue(1), nullptr);
    parameters->SetValueAndRelease("startTime", CreateDoubleValue(0.0), nullptr);
    parameters->SetValueAndRelease("endTime", CreateDoubleValue(1.0), nullptr);
    parameters->SetValueAndRelease("xScale", CreateDoubleValue(1.0), nullptr);
    engine->CreateActiveObject(parameters.get(), nullptr, nullptr);
    IObjectInstance* object = engine->GetActiveObject();
    ComPtr<ISettingValue> five(CreateDoubleValue(5.0));
    QueryAs<IActionEnvelope>(object->GetShaper())->SetKeyedValue(object, "xScale", five.get(), nullptr, 2, 1.0);
    App().RefreshToolSettings();
  }
  // The active object's scale at t.
  double ScaleAt(double t) {
    IObjectInstance* object = ActiveDocument()->GetEngine()->GetActiveObject();
    ComPtr<ISettingsTable> at(QueryAs<IActionEnvelope>(object->GetShaper())->GetSettingsAt(object, t));
    return DoubleIn(at.get(), "xScale");
  }
};

TEST_F(ActionEnvelopeJourney, APresetShapesTheProgressOfTheNewObjectAndUndoGoesBack) {
  AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
  const std::string clip = MakeFile("clip.avi", "ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10 -frames:v 10 {}");
  ASSERT_NE(OpenThroughFileMenu(clip), nullptr);
  DrawNewObject();
  EXPECT_DOUBLE_EQ(ScaleAt(0.5), 3.0);

  // Action > Action Envelope..., Ctrl+click on the third preset (x squared), OK.
  AnswerNextDialog([](QDialog& dialog) {
    auto& envelope = dynamic_cast<dialogs::ActionEnvelopeDialog&>(dialog);
    QTest::mouseClick(envelope.PresetButton(2), Qt::LeftButton, Qt::ControlModifier);
    QTest::mouseClick(qobject_cast<QAbstractButton*>(envelope.Control(1)), Qt::LeftButton);
  });
  ASSERT_TRUE(PickMenuItem(30091));
  EXPECT_TRUE(DialogWasAnswered());
  EXPECT_EQ(App().GetProfile().GetString("Action Envelopes", "Envelope2"),
            FormatEnvelopeText(BuiltInEnvelopePreset(2)));
  // Half way through its segment the object has made a quarter of its change.
  EXPECT_DOUBLE_EQ(ScaleAt(0.5), 1.0 + (5.0 - 1.0) * 0.25);

  App().Undo();
  EXPECT_DOUBLE_EQ(ScaleAt(0.5), 3.0);
}

}  // namespace
}  // namespace mosaro::test
