// The shared ink component behind a site double, and the five built libraries.
#include "inks/ink_component.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QSlider>
#include <QSpinBox>
#include <QWidget>

#include <cstring>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "inks/color_ink.h"
#include "inks/darken_ink.h"
#include "platform/plugins/class_table.h"
#include "platform/plugins/plugin_loader.h"
#include "tests/support/plugin_directory.h"

namespace mosaro::inks {
namespace {

// An interface id of the tests' own, by which AsTable finds the fake table behind an IUnknown.
class IFakeTable : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("7e57a002-0000-4000-8000-000000000001");
};

// A settings table or a string list, as far as the site's raw forms reach.
class CFakeTable : public CComObject<IFakeTable> {
 public:
  using Value = std::variant<std::int16_t, std::array<std::uint8_t, 3>, IUnknown*>;
  // A stored table pointer owns one reference, given back here. Whoever puts a table into entries
  // must therefore hand over a reference, as Share followed by Detach does.
  ~CFakeTable() override {
    for (auto& [key, value] : entries)
      if (auto* table = std::get_if<IUnknown*>(&value)) (*table)->Release();
  }
  std::map<std::string, Value> entries;
  std::vector<std::string> strings;
};

// An instance of a class known to the program's class table.
HRESULT CreateInstance(const Guid& class_id, IUnknown* outer, const Guid& iid, void** out) {
  ComPtr<IClassFactory> factory;
  HRESULT status = PluginClassTable::Instance().GetClassObject(class_id, IClassFactory::kIid, factory.OutVoid());
  return Failed(status) ? status : factory->CreateInstance(outer, iid, out);
}

// The result is borrowed: the reference QueryAs took ends with this statement, so the caller must
// keep the table alive while using it. The cast relies on CFakeTable being the only class here
// that implements IFakeTable.
CFakeTable* AsTable(IUnknown* p) { return static_cast<CFakeTable*>(QueryAs<IFakeTable>(p).get()); }

// The host object: controlling unknown of the ink part it creates.
class CFakeSite : public CComObject<IPluginSite> {
 public:
  // The site passes itself as the outer object and asks for IUnknown, the one interface COM lets
  // an aggregating creator request. The ink's class must already be in the class table, which
  // SetUpTestSuite sees to.
  explicit CFakeSite(const Guid& ink_class) {
    EXPECT_EQ(CreateInstance(ink_class, this, IUnknown::kIid, inner.OutVoid()), S_OK);
  }
  // Released in the body, while the site's other members still exist. Left to member destruction,
  // the part would go after ink_settings, which is declared later and so destroyed earlier.
  ~CFakeSite() override { inner.Release(); }

  // The site answers for itself and for IUnknown, so the whole object has one identity; every
  // other interface is asked of the ink part.
  HRESULT QueryInterface(const Guid& iid, void** out) override {
    if (iid == IPluginSite::kIid || iid == IUnknown::kIid) return CComObject::QueryInterface(iid, out);
    return inner->QueryInterface(iid, out);
  }
  // Without a table the S_FALSE makes CurrentIntensity answer none, so the ink and its page fall
  // back to the default.
  HRESULT GetInkSettings(IUnknown** out) noexcept override {
    *out = ink_settings.AddRef();
    return ink_settings ? S_OK : S_FALSE;
  }
  HRESULT SetActionSettings(IUnknown*) noexcept override { return S_OK; }
  // Changes are only recorded, not written to ink_settings, so a test sees what was sent while the
  // current value stays as the test set it. The value is copied during the call because
  // CInkPage::Commit points at a local variable.
  HRESULT SetInkSettingsV(std::int32_t count, const PluginEntry* entries) noexcept override {
    for (std::int32_t i = 0; i < count; ++i)
      if (std::string(entries[i].key) == "intensity")
        intensity_changes.push_back(*static_cast<const std::int16_t*>(entries[i].data));
    return S_OK;
  }
  HRESULT SetInkSettingsArrays(std::int32_t, const char* const*, const std::int16_t*, const void* const*) noexcept override {
    return E_NOTIMPL;
  }
  // Shorts are all that is taken, which is enough for an ink's default intensity.
  HRESULT SetEntry(IUnknown* table, const char* key, std::int16_t type, const void* data) noexcept override {
    if (type != kPluginShort) return E_INVALIDARG;
    AsTable(table)->entries[key] = *static_cast<const std::int16_t*>(data);
    return S_OK;
  }
  // A missing key gives S_FALSE. A key that exists must hold the kind of value asked for, because
  // std::get throws on another kind and an exception leaving a noexcept function ends the process.
  HRESULT GetEntry(IUnknown* table, const char* key, std::int16_t type, void* out, std::size_t) noexcept override {
    auto& entries = AsTable(table)->entries;
    auto it = entries.find(key);
    if (it == entries.end()) return S_FALSE;
    if (type == kPluginShort) *static_cast<std::int16_t*>(out) = std::get<std::int16_t>(it->second);
    if (type == kPluginRgb) std::memcpy(out, std::get<std::array<std::uint8_t, 3>>(it->second).data(), 3);
    // The caller gets a reference of its own, and the entry keeps the one it holds.
    if (type == kPluginTable) *static_cast<IUnknown**>(out) = ComPtr<IUnknown>::Share(std::get<IUnknown*>(it->second)).Detach();
    return S_OK;
  }
  // The list of texts ends with a null pointer, not a count.
  HRESULT AddStrings(IUnknown* list, const char* const* texts) noexcept override {
    for (; *texts; ++texts) AsTable(list)->strings.push_back(*texts);
    return S_OK;
  }
  HRESULT GetVariable(const char* name, std::int16_t type, void* out, std::size_t) noexcept override {
    if (std::string(name) != "color" || type != kPluginRgb) return S_FALSE;
    std::memcpy(out, current_color, 3);
    return S_OK;
  }

  HRESULT ShowPluginWindow(void* window, std::int16_t activate) noexcept override {
    shown = static_cast<QWidget*>(window);
    shown_active = activate != 0;
    return S_OK;
  }
  // Deleting the window also clears the QPointer, which is how a test sees that the page closed.
  // With no window shown, the delete does nothing.
  HRESULT ClosePluginWindow() noexcept override {
    delete shown.data();
    return S_OK;
  }

  // By COM's aggregation rules the interface returned counts its references on the site, so
  // holding it keeps the whole object alive.
  ComPtr<IPluginInk> Ink() { return QueryAs<IPluginInk>(inner.get()); }

  QPointer<QWidget> shown;
  bool shown_active = false;
  std::vector<std::int16_t> intensity_changes;

  // The part's own unknown, with a count separate from the site's. Holding another of its
  // interfaces here would count on the site itself and keep it alive for good.
  ComPtr<IUnknown> inner;
  ComPtr<IUnknown> ink_settings;
  std::uint8_t current_color[3] = {0, 0, 255};
};

ComPtr<CFakeTable> NewTable() { return ComPtr<CFakeTable>(NewComObject<CFakeTable>()); }

// Makes the in-process classes of the two inks known, as their libraries would.
class InkComponent : public ::testing::Test {
 protected:
  // Runs once before the tests of this fixture. It registers each factory under the ink_class that
  // CFakeSite creates from, not under library_class.
  static void SetUpTestSuite() {
    for (const InkKind* kind : {&kColorInk, &kDarkenInk}) {
      ComPtr<IClassFactory> factory;
      ASSERT_EQ(GetInkClassObject(*kind, &kind->ink_class, &IClassFactory::kIid, factory.OutVoid()), S_OK);
      PluginClassTable::Instance().RegisterClassObject(kind->ink_class, factory);
    }
  }
};

TEST_F(InkComponent, DeclaresItsSettingsKeysAndDefaults) {
  struct Case {
    const InkKind* kind;
    std::int16_t intensity;
    std::vector<std::string> second_keys;
  };
  // Color Ink lists "color" as a second key because it reads the current colour; Darken Ink does
  // not read it, so its list must stay empty.
  for (const Case& c : {Case{&kColorInk, 255, {"color"}}, Case{&kDarkenInk, 64, {}}}) {
    ComPtr<CFakeSite> site(NewComObject<CFakeSite>(c.kind->ink_class));
    ComPtr<IPluginInk> ink = site->Ink();
    ASSERT_TRUE(ink);
    auto defaults = NewTable(), keys = NewTable(), second = NewTable();
    ASSERT_EQ(ink->GetDefaults(defaults.get()), S_OK);
    ASSERT_EQ(ink->GetKeyList(keys.get()), S_OK);
    ASSERT_EQ(ink->GetSecondKeyList(second.get()), S_OK);
    EXPECT_EQ(std::get<std::int16_t>(defaults->entries.at("intensity")), c.intensity);
    EXPECT_EQ(keys->strings, std::vector<std::string>{"intensity"});
    EXPECT_EQ(second->strings, c.second_keys);
  }
}

TEST_F(InkComponent, AppliesWithTheSettingsGivenElseTheProgramsCurrentOnes) {
  ComPtr<CFakeSite> site(NewComObject<CFakeSite>(kColorInk.ink_class));
  ComPtr<IPluginInk> ink = site->Ink();
  std::uint8_t pixel[4] = {200, 100, 50, 255};
  std::uint8_t cover = 255;
  InkApplyArgs args;
  args.target = {pixel, 4, 1, 1, 4};
  args.mask = {&cover, 1, 1, 1, 1};

  auto ink_table = NewTable();
  ink_table->entries["intensity"] = std::int16_t{128};
  auto settings = NewTable();
  settings->entries["color"] = std::array<std::uint8_t, 3>{255, 0, 0};
  // Detach leaves a reference in the entry for the table's destructor to release, while ink_table
  // keeps its own.
  settings->entries["inkSettings"] = ComPtr<IUnknown>::Share(ink_table.get()).Detach();
  ASSERT_EQ(ink->SetSettings(settings.get()), S_OK);
  ASSERT_EQ(ink->Apply(args), S_OK);
  // Red at coverage 128 of 255: 200 + 55 * 128 / 255 rounds to 228, 100 * 127 / 255 to 50 and 50 *
  // 127 / 255 to 25.
  EXPECT_EQ((std::vector<int>(pixel, pixel + 4)), (std::vector<int>{228, 50, 25, 255}));

  // No settings: the site's ink settings and the current colour (blue).
  auto current = NewTable();
  current->entries["intensity"] = std::int16_t{255};
  site->ink_settings = ComPtr<IUnknown>::Share(current.get());
  // Passing null drops the earlier settings. Full cover at intensity 255 then replaces the pixel,
  // so what the first Apply left in it does not matter.
  ASSERT_EQ(ink->SetSettings(nullptr), S_OK);
  ASSERT_EQ(ink->Apply(args), S_OK);
  EXPECT_EQ((std::vector<int>(pixel, pixel + 4)), (std::vector<int>{0, 0, 255, 255}));

  // Views that do not have the layouts and size the contract gives are refused.
  InkApplyArgs wrong = args;
  wrong.target.bytes_per_pixel = 1;
  EXPECT_EQ(ink->Apply(wrong), E_INVALIDARG);
  // Starting again from args leaves a single field wrong each time, so the refusal can come from
  // nothing else.
  wrong = args;
  wrong.mask.width = 2;
  EXPECT_EQ(ink->Apply(wrong), E_INVALIDARG);
  wrong = args;
  wrong.mask_frame = {&cover, 1, 1, 1, 4};
  EXPECT_EQ(ink->Apply(wrong), E_INVALIDARG);
}

TEST_F(InkComponent, AnswersTheInformationCodes) {
  ComPtr<CFakeSite> site(NewComObject<CFakeSite>(kDarkenInk.ink_class));
  ComPtr<IPluginInk> ink = site->Ink();
  PluginInkInfo info;
  // A result other than 0 means that the code was answered; codes 2 and 7 are not.
  ASSERT_NE(ink->GetInfo(0, &info), 0);
  EXPECT_STREQ(info.text, "Darken Ink");
  ASSERT_NE(ink->GetInfo(1, &info), 0);
  EXPECT_STREQ(info.text, kDarkenInk.description);
  EXPECT_EQ(ink->GetInfo(2, &info), 0);
  ASSERT_NE(ink->GetInfo(3, &info), 0);
  // Zero, since this ink reads no colour.
  EXPECT_EQ(info.value, 0);
  ASSERT_NE(ink->GetInfo(6, &info), 0);
  EXPECT_EQ(info.minimum, 0);
  EXPECT_EQ(info.maximum, 255);
  // The scale takes 255 to 100, and this ink's default of 64 to about 25.
  EXPECT_FLOAT_EQ(info.scale, 100.0f / 255.0f);
  EXPECT_EQ(ink->GetInfo(7, &info), 0);
}

TEST_F(InkComponent, ItsPageShowsAndChangesTheCurrentIntensityThroughTheSite) {
  ComPtr<CFakeSite> site(NewComObject<CFakeSite>(kDarkenInk.ink_class));
  auto current = NewTable();
  // Differs from Darken Ink's default of 64, so a page showing 30 must have read it from the site.
  current->entries["intensity"] = std::int16_t{30};
  site->ink_settings = ComPtr<IUnknown>::Share(current.get());
  ComPtr<IPluginPropertyPage> page = QueryAs<IPluginPropertyPage>(site->inner.get());
  ASSERT_TRUE(page);
  // The window becomes this widget's child, so it is deleted even when a failed assertion leaves
  // the test early.
  QWidget parent;
  ASSERT_EQ(page->ShowPage(&parent, 1), S_OK);
  ASSERT_TRUE(site->shown);
  EXPECT_TRUE(site->shown_active);
  EXPECT_EQ(site->shown->parentWidget(), &parent);
  EXPECT_EQ(site->shown->windowTitle(), "Darken Ink");
  auto* slider = site->shown->findChild<QSlider*>();
  auto* number = site->shown->findChild<QSpinBox*>();
  ASSERT_TRUE(slider && number);
  EXPECT_EQ(slider->value(), 30);
  EXPECT_EQ(number->value(), 30);

  // The slider is not held down, so the change is sent at once. The number box follows without
  // sending a second one, as setValue does not emit editingFinished.
  slider->setValue(200);
  EXPECT_EQ(number->value(), 200);
  EXPECT_EQ(site->intensity_changes, std::vector<std::int16_t>{200});

  // The program changed the setting (an undo, say): the page follows without
  // sending a change of its own.
  current->entries["intensity"] = std::int16_t{12};
  ASSERT_EQ(page->RefreshPage(), S_OK);
  EXPECT_EQ(slider->value(), 12);
  // Still the one change from before: Refresh sets refreshing_ around its updates, so moving the
  // slider to 12 sends nothing.
  EXPECT_EQ(site->intensity_changes.size(), 1u);

  // The slider and number pointers die with the window and must not be used after this.
  ASSERT_EQ(page->ClosePage(), S_OK);
  EXPECT_FALSE(site->shown);
}

TEST(InkLibraries, EachRegistersItsOwnInkAsAForeignPluginWould) {
  // Stands in for the program's registry and keeps what each library registers, in the order of
  // the calls.
  class CRegistration : public CComObject<IPluginRegistration> {
   public:
    HRESULT RegisterPluginClass(const Guid& category, const char* name, const char* key, const Guid& class_id,
                                std::int16_t, std::uint16_t, const void*) noexcept override {
      EXPECT_EQ(category, kInkCategory);
      names.push_back(name);
      keys.push_back(key);
      classes.push_back(class_id);
      return S_OK;
    }
    std::vector<std::string> names, keys;
    std::vector<Guid> classes;
  };
  std::vector<std::string> files;
  for (const char* name : {"Brighten Ink", "Color Ink", "Darken Ink", "Hue Ink", "Sharpen Ink"})
    files.push_back(std::string(MOSARO_INK_DIR) + "/" + name + ".ink");
  test::PluginDirectory dir(files);
  ComPtr<CRegistration> registration(NewComObject<CRegistration>());
  std::vector<std::string> reports;
  // Problems reach the test through the callback, so an empty reports list means that no library
  // was complained about.
  LoadPlugins(registration.get(), dir.Path(), "*.ink", [&](const std::string& m) { reports.push_back(m); });

  EXPECT_TRUE(reports.empty());
  // The three lists run in parallel, and the loop below relies on that to pair a class with its
  // name.
  EXPECT_EQ(registration->names,
            (std::vector<std::string>{"Brighten Ink", "Color Ink", "Darken Ink", "Hue Ink", "Sharpen Ink"}));
  EXPECT_EQ(registration->keys, (std::vector<std::string>{"brighten", "color", "darken", "hue", "sharpen"}));
  // Each library makes its own ink, though all five share the same code.
  for (std::size_t i = 0; i < registration->classes.size(); ++i) {
    ComPtr<IPluginInk> ink;
    // Made with no outer object, so IPluginInk can be asked for directly. The class is found only
    // if loading has put it into the class table.
    ASSERT_EQ(CreateInstance(registration->classes[i], nullptr, IPluginInk::kIid,
                                                          ink.OutVoid()),
              S_OK);
    PluginInkInfo info;
    ASSERT_NE(ink->GetInfo(1, &info), 0);
    ASSERT_NE(ink->GetInfo(3, &info), 0);
    // Code 3 answers a value other than 0 just for the two inks that read the current colour,
    // which also shows that the libraries do not all return the same ink.
    EXPECT_EQ(info.value != 0, registration->names[i] == "Color Ink" || registration->names[i] == "Hue Ink");
  }
}

// The text names library_class, the plug-in component, and not ink_class. For another contract
// version the answer is null.
TEST(InkLibraries, TheRegistrationTextIsTheBracedClassIdForThisContractOnly) {
  EXPECT_EQ(std::string(InkRegistrationText(kColorInk, kPluginAbiVersion)),
            "{" + kColorInk.library_class.ToString() + "}");
  EXPECT_EQ(InkRegistrationText(kColorInk, kPluginAbiVersion + 1), nullptr);
}

}  // namespace
}  // namespace mosaro::inks
