/*
 * Checks how inks are registered, kept and cloned by the registry. Registering a class creates a
 * prototype, writes its default settings into the environment table and makes its name and key
 * known; CreateInk then clones the prototype into an instance. Recently used prototypes stay warm,
 * holding a component and a lock on their class factory, and older ones let both go. The test
 * classes count components, locks and requests under their class id, and those counts are how the
 * tests see what the registry holds on to. The last tests load the real ink libraries and run the
 * registration callbacks.
 */
#include "core/interfaces/shaper.h"
#include "shapers/ink_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/interfaces/settings.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/plugins/plugin_loader.h"
#include "shapers/plugin_ink_wrapper.h"
#include "test_host.h"
#include "test_ink_class.h"
#include "tests/support/plugin_directory.h"

namespace mosaro {
namespace {

// Copies the strings out, so the result stays valid after a temporary list passed by the caller is
// released.
std::vector<std::string> Texts(IStringList* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->GetCount(); ++i) out.push_back(list->GetAt(i));
  return out;
}

// A registry over an environment table that has its (empty) "inkSettings".
class InkRegistryTest : public ::testing::Test {
 protected:
  InkRegistryTest() {
    ComPtr<ISettingsTable> inks(CreateSettingsTable());
    environment->SetValueAndRelease("inkSettings", CreateTableValue(inks.get()), nullptr);
    auto host = std::make_shared<test::TestHost>();
    // Clone gives the host another reference to the same table, so what the registry writes there
    // shows up in InkSettings.
    host->environment = environment.Clone();
    registry.Reset(CreateInkRegistry(std::move(host)));
  }

  HRESULT RegisterTestInk(const std::string& name, int class_number, const Guid& category = kInkCategory) {
    // The class has to exist before the registration, which already creates components from it to
    // read the defaults.
    classes.push_back(std::make_unique<test::TestInkClass>(test::TestInkClassId(class_number)));
    // Static storage keeps the pointer valid after the call. The size passed is 5, since sizeof
    // counts the closing zero, and the registration test expects all 5 bytes.
    static constexpr char kData[] = "data";
    return registry->RegisterPluginClass(category, name.c_str(), (name + " key").c_str(),
                                         test::TestInkClassId(class_number), 1, sizeof kData, kData);
  }
  // Returns a borrowed table. It relies on the "inkSettings" entry made in the constructor, as
  // Lookup answers null for a missing key.
  ISettingsTable* InkSettings() { return environment->Lookup("inkSettings")->GetTable(); }
  // Registers our five inks from a copy of the built libraries.
  std::vector<std::string> LoadOurInks() {
    std::vector<std::string> files;
    for (const char* name : {"Brighten Ink", "Color Ink", "Darken Ink", "Hue Ink", "Sharpen Ink"})
      files.push_back(std::string(MOSARO_INK_DIR) + "/" + name + ".ink");
    test::PluginDirectory dir(files);
    std::vector<std::string> reports;
    // Problems are collected and returned, so an empty result means that loading reported nothing.
    LoadPlugins(registry.get(), dir.Path(), "*.ink", [&](const std::string& m) { reports.push_back(m); });
    return reports;
  }
  test::TestInkCounts& Counts(int class_number) { return test::CountsOf(test::TestInkClassId(class_number)); }

  ComPtr<ISettingsTable> environment{CreateSettingsTable()};
  std::vector<std::unique_ptr<test::TestInkClass>> classes;
  // Declared last and so released first, while the test classes that its prototypes came from
  // still exist.
  ComPtr<CInkRegistry> registry;
};

TEST_F(InkRegistryTest, AnotherCategoryAnswersFalseAndAddsNothing) {
  // S_FALSE is a success code, so the exact value is compared; a test for failure would not tell
  // it from S_OK.
  EXPECT_EQ(RegisterTestInk("Other", 1, Guid::FromText("7e57a004-0000-4000-8000-000000000000")), S_FALSE);
  EXPECT_EQ(ComPtr<IStringList>(registry->GetInkNames())->GetCount(), 0);
  EXPECT_EQ(InkSettings()->GetCount(), 0);
  EXPECT_EQ(Counts(1).live_components, 0);
}

TEST_F(InkRegistryTest, RegistrationKeepsTheInkAndPutsItsDefaultsIntoTheEnvironment) {
  ASSERT_EQ(RegisterTestInk("Test Ink", 1), S_OK);
  EXPECT_EQ(Texts(ComPtr<IStringList>(registry->GetInkNames())), std::vector<std::string>{"Test Ink"});
  EXPECT_EQ(Texts(ComPtr<IStringList>(registry->GetSecondKeys())), std::vector<std::string>{"Test Ink key"});
  // An unknown key answers null, so this is asserted before the name is read. An unknown ink name
  // given to GetInkText yields an empty text instead.
  ASSERT_NE(registry->GetNameForKey("Test Ink key"), nullptr);
  EXPECT_EQ(*registry->GetNameForKey("Test Ink key"), "Test Ink");
  EXPECT_EQ(registry->GetNameForKey("nothing"), nullptr);
  ISettingValue* defaults = InkSettings()->Lookup("Test Ink");
  ASSERT_NE(defaults, nullptr);
  EXPECT_EQ(defaults->GetTable()->Lookup("intensity")->GetShort(), 77);
  // The set-up data reaches the components; the instances made for the defaults are gone.
  EXPECT_EQ(Counts(1).last_data, std::string("data", 5));
  EXPECT_EQ(registry->GetInkText("Test Ink"), "A test ink.");
  EXPECT_EQ(registry->GetInkText("Unknown"), "");
}

TEST_F(InkRegistryTest, ASecondRegistrationUnderANameReplacesTheFirst) {
  ASSERT_EQ(RegisterTestInk("Ink", 1), S_OK);
  // This pointer is used for comparison alone, because the replaced ink may no longer exist after
  // the second registration.
  IInk* first = registry->FindInk("Ink");
  ASSERT_EQ(RegisterTestInk("Ink", 2), S_OK);
  EXPECT_NE(registry->FindInk("Ink"), first);
  EXPECT_EQ(Texts(ComPtr<IStringList>(registry->GetInkNames())), std::vector<std::string>{"Ink"});
  // The prototype has a component of its own, so the instance is measured by the increase.
  int before = Counts(2).live_components;
  ComPtr<IInkInstance> instance(registry->CreateInk("Ink"));
  ASSERT_TRUE(instance);
  EXPECT_EQ(Counts(2).live_components, before + 1);
}

// Three prototypes stay warm at a time. Once 1, 2 and 3 have been cloned they fill the list, and
// cloning 4 pushes out 1, the one used longest ago.
TEST_F(InkRegistryTest, FourInksClonedInTurnLeaveTheFirstCold) {
  for (int i = 1; i <= 4; ++i) ASSERT_EQ(RegisterTestInk("Ink " + std::to_string(i), i), S_OK);
  // The temporary pointer releases the instance at once, so the counts below belong to the
  // prototypes alone.
  for (int i = 1; i <= 4; ++i) ComPtr<IInkInstance>(registry->CreateInk("Ink " + std::to_string(i)));
  EXPECT_EQ(registry->WarmNamesForTesting(), (std::vector<std::string>{"Ink 2", "Ink 3", "Ink 4"}));
  // The cold prototype let its component and class factory go; the warm ones
  // keep their own component and a lock each.
  EXPECT_EQ(Counts(1).live_components, 0);
  EXPECT_EQ(Counts(1).locks, 0);
  for (int i = 2; i <= 4; ++i) {
    EXPECT_EQ(Counts(i).live_components, 1) << i;
    EXPECT_EQ(Counts(i).locks, 1) << i;
  }
  // Removing the inks must also give back what the warm prototypes held, or the class factories
  // would stay locked.
  registry->RemoveAll();
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(Counts(i).live_components, 0) << i;
    EXPECT_EQ(Counts(i).locks, 0) << i;
  }
  EXPECT_EQ(registry->FindInk("Ink 2"), nullptr);
}

TEST_F(InkRegistryTest, CloningOneInkTwiceKeepsOneWarmEntryMovedToTheEnd) {
  ASSERT_EQ(RegisterTestInk("A", 1), S_OK);
  ASSERT_EQ(RegisterTestInk("B", 2), S_OK);
  ComPtr<IInkInstance> one(registry->CreateInk("A"));
  ComPtr<IInkInstance> two(registry->CreateInk("A"));
  // B is in the list without a CreateInk call, so registration itself makes an ink warm. The order
  // goes from A, B to B, A at the first clone, and the second leaves it as it is.
  EXPECT_EQ(registry->WarmNamesForTesting(), (std::vector<std::string>{"B", "A"}));
  // A second clone takes no further lock; the lock belongs to the warm prototype and not to its
  // instances.
  EXPECT_EQ(Counts(1).locks, 1);
  // The prototype's own component and one per live instance.
  EXPECT_EQ(Counts(1).live_components, 3);
  one.Release();
  two.Release();
  // Of the three components, two went with their instances and the prototype's remains.
  EXPECT_EQ(Counts(1).live_components, 1);
}

TEST_F(InkRegistryTest, AnInstanceIsAStrokeDoneAtItsFirstStep) {
  ASSERT_EQ(RegisterTestInk("A", 1), S_OK);
  ComPtr<IInkInstance> instance(registry->CreateInk("A"));
  ASSERT_TRUE(instance);
  ComPtr<IStroke> stroke;
  ASSERT_EQ(instance->QueryInterface(IStroke::kIid, reinterpret_cast<void**>(stroke.Out())), S_OK);
  // Starts out non-empty, so the check after Step proves that the call wrote an empty rectangle.
  // S_FALSE is the sign that no steps are left.
  IntRect changed{1, 2, 3, 4};
  EXPECT_EQ(stroke->Step(&changed), S_FALSE);
  EXPECT_TRUE(changed.IsEmpty());
  stroke->Finish(&changed);
  EXPECT_TRUE(changed.IsEmpty());
}

TEST_F(InkRegistryTest, AnUnknownNameGivesNull) {
  ASSERT_EQ(RegisterTestInk("A", 1), S_OK);
  // Names are matched with their case: "a" does not find "A".
  EXPECT_EQ(registry->CreateInk("a"), nullptr);
  EXPECT_EQ(registry->FindInk("B"), nullptr);
}

TEST_F(InkRegistryTest, KeyListsComeOnceFromTheComponentAndInstancesShareThePrototypes) {
  ASSERT_EQ(RegisterTestInk("A", 1), S_OK);
  auto* prototype = static_cast<CPluginInkWrapper*>(registry->FindInk("A"));
  IStringList* keys = prototype->GetKeyList();
  EXPECT_EQ(Texts(keys), (std::vector<std::string>{"intensity", "spread"}));
  EXPECT_EQ(Texts(prototype->GetSecondKeyList()), std::vector<std::string>{"color"});
  ComPtr<IInkInstance> instance(registry->CreateInk("A"));
  auto* wrapper = static_cast<CPluginInkWrapper*>(instance.get());
  // The same pointer comes back, so prototype and instance share one list object, and the
  // component was asked once for both.
  EXPECT_EQ(wrapper->GetKeyList(), keys);
  EXPECT_EQ(Counts(1).key_list_requests, 1);

  // An instance asked first hands its list up to the prototype.
  ASSERT_EQ(RegisterTestInk("B", 2), S_OK);
  ComPtr<IInkInstance> other(registry->CreateInk("B"));
  IStringList* from_instance = static_cast<CPluginInkWrapper*>(other.get())->GetKeyList();
  EXPECT_EQ(static_cast<CPluginInkWrapper*>(registry->FindInk("B"))->GetKeyList(), from_instance);
  EXPECT_EQ(Counts(2).key_list_requests, 1);
}

TEST_F(InkRegistryTest, AComponentThatFailsToInitializeFailsTheRegistration) {
  // RegisterTestInk is not used here because it registers at once, and the failing status has to
  // be set between making the class and registering it.
  classes.push_back(std::make_unique<test::TestInkClass>(test::TestInkClassId(9)));
  Counts(9).initialize_status = static_cast<HRESULT>(0x80041234u);
  EXPECT_EQ(registry->RegisterPluginClass(kInkCategory, "Broken", "broken", test::TestInkClassId(9), 1, 0, nullptr),
            static_cast<HRESULT>(0x80041234u));
  // The component's own code is passed on unchanged, and a failed registration leaves neither
  // default settings nor a live component behind.
  EXPECT_EQ(InkSettings()->Lookup("Broken"), nullptr);
  EXPECT_EQ(Counts(9).live_components, 0);
}

TEST_F(InkRegistryTest, StartUpRegistrationListsTheFiveInks) {
  EXPECT_TRUE(LoadOurInks().empty());
  const std::vector<std::string> names = {"Brighten Ink", "Color Ink", "Darken Ink", "Hue Ink", "Sharpen Ink"};
  // The same order is expected from the registry and from the settings table, which gets one entry
  // per ink as it is registered.
  EXPECT_EQ(Texts(ComPtr<IStringList>(registry->GetInkNames())), names);
  EXPECT_EQ(Texts(ComPtr<IStringList>(InkSettings()->GetKeyList())), names);
  EXPECT_EQ(InkSettings()->Lookup("Darken Ink")->GetTable()->Lookup("intensity")->GetShort(), 64);
  EXPECT_EQ(*registry->GetNameForKey("hue"), "Hue Ink");
  EXPECT_EQ(registry->GetInkText("Color Ink"), "Paints with the current color.");

  ComPtr<IInkInstance> color(registry->CreateInk("Color Ink"));
  ASSERT_TRUE(color);
  InkInfo info;
  // A nonzero answer means that the info was filled in, so it is asserted before a field is read.
  ASSERT_NE(color->GetInfo(3, &info), 0);
  EXPECT_EQ(info.value, 1);
  ASSERT_NE(color->GetInfo(6, &info), 0);
  EXPECT_EQ(info.maximum, 255);
  EXPECT_EQ(Texts(static_cast<CPluginInkWrapper*>(color.get())->GetKeyList()),
            std::vector<std::string>{"intensity"});
}

// A callback added later runs earlier. The second one records 0, then the first records 0 + 10,
// where the 10 shows that a registry was passed. Creating the registry runs neither.
TEST(InkRegistrationCallbacks, RunFrontToBackWithTheRegistry) {
  static std::vector<int> calls;
  // The callback records are handed over by address, so they and the vector are static and remain
  // valid after the test. This also lets the lambdas use the vector without capturing it.
  static InkRegistrationCallback first, second;
  AddRegistrationCallback(&first, [](std::int32_t a, IInkRegistry* r) { calls.push_back(a + (r ? 10 : 0)); });
  AddRegistrationCallback(&second, [](std::int32_t a, IInkRegistry*) { calls.push_back(a); });
  ComPtr<CInkRegistry> registry(CreateInkRegistry(std::make_shared<test::TestHost>()));
  CallRegisteredCallbacks(0, registry.get());
  EXPECT_EQ(calls, (std::vector<int>{0, 10}));
}

}  // namespace
}  // namespace mosaro
