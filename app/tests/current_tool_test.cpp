/*
 * Checks which shaper and editor the application treats as current. The fixture registers a shaper
 * that logs each request for an editor with its host at that moment, and selects it through the
 * "shaper" setting. Tests then put a document behind the active view, in some cases with an active
 * object that has its own shaper, and compare the log or the returned shaper. The last test covers
 * settings taken from the active object instead. Shapers share the fixture's log, so a test
 * interested in one call resets it first.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/tests/app_fixture.h"
#include "core/setting_value.h"
#include "core/string_list.h"
#include "tests/support/recording_document.h"
#include "tests/support/recording_shaper.h"
#include "tests/support/recording_view_site.h"

namespace mosaro::test {
namespace {

// Records the edit modes editors are asked for and the host at that moment.
struct EditorRequests {
  // A null mode is kept as nullopt, which stays distinct from an empty name.
  std::vector<std::optional<std::string>> modes;
  // Entry i belongs to the same request as modes[i]; null means the shaper had no host then.
  std::vector<IMovieDocument*> hosts;
};

class EditorShaper final : public RecordingShaper {
 public:
  EditorShaper(EditorRequests& requests) : RecordingShaper("Editing"), requests_(requests) {}
  // The new instance gets the same log, so requests are recorded whichever instance receives them.
  IUnknown* CreateInstance() override {
    return static_cast<IShaperInfo*>(NewComObject<EditorShaper>(requests_));
  }
  void SetHost(IMovieDocument* document, std::int16_t) override { host_ = document; }
  void ClearHost() override { host_ = nullptr; }
  // Returning no editor makes the caller go on to its next request, so one GetCurrentEditor call
  // leaves two entries.
  IEditor* CreateEditor(const char* mode) override {
    requests_.modes.push_back(mode ? std::optional<std::string>(mode) : std::nullopt);
    requests_.hosts.push_back(host_);
    return nullptr;
  }

 private:
  EditorRequests& requests_;
  IMovieDocument* host_ = nullptr;
};

class CurrentToolTest : public AppTest {
 protected:
  // The factory goes in before Start so that "Editing" is known when the setting selects it. The
  // lambda can use requests_ because members are constructed before this body runs.
  CurrentToolTest() {
    environment_.shaper_factories.push_back(
        [this] { return static_cast<IUnknown*>(static_cast<IShaperInfo*>(NewComObject<EditorShaper>(requests_))); });
    EXPECT_TRUE(Start());
    app_.GetEnvironment()->SetValueAndRelease("shaper", CreateStringValue("Editing"), nullptr);
  }
  EditorRequests requests_;
};

TEST_F(CurrentToolTest, AsksForTheDocumentsEditModeThenTheToolsOwnEditor) {
  // Without a movie view the mode is "modify".
  EXPECT_EQ(app_.GetCurrentEditor(), nullptr);
  EXPECT_EQ(requests_.modes, (std::vector<std::optional<std::string>>{"modify", std::nullopt}));

  ComPtr<RecordingMovieDocument> document(NewComObject<RecordingMovieDocument>("a.avi"));
  document->edit_mode = "rotate";
  ComPtr<RecordingViewSite> view(NewComObject<RecordingViewSite>(document.get()));
  app_.SetActiveMovieView(view.get());
  // Without this reset the two requests made before there was a view would stand in front of the
  // new pair.
  requests_ = {};
  EXPECT_EQ(app_.GetCurrentEditor(), nullptr);
  EXPECT_EQ(requests_.modes, (std::vector<std::optional<std::string>>{"rotate", std::nullopt}));
  // The shaper works for the active document while it makes the editor.
  EXPECT_EQ(requests_.hosts, (std::vector<IMovieDocument*>{document.get(), document.get()}));
  app_.SetActiveMovieView(nullptr);
}

// While an object is active the current shaper is the object's own, kept
// hosted by its document, whatever tool is current; its editor is made by it.
TEST_F(CurrentToolTest, AnActiveObjectsShaperIsTheCurrentOneAndKeepsItsHost) {
  ComPtr<RecordingMovieDocument> document(NewComObject<RecordingMovieDocument>("a.avi", "", true));
  ComPtr<RecordingViewSite> view(NewComObject<RecordingViewSite>(document.get()));
  app_.SetActiveMovieView(view.get());
  ComPtr<EditorShaper> own(NewComObject<EditorShaper>(requests_));
  // Hosted by hand, as the test made this shaper itself; EditorShaper ignores the number.
  own->SetHost(document.get(), 7);
  document->engine->SetActiveObject(true);
  document->engine->active_object->shaper = ComPtr<IShaper>::Share(static_cast<IShaper*>(own.get()));

  // The second round shows that fetching the shaper once does not replace it.
  for (int call = 0; call < 2; ++call) {
    ComPtr<IUnknown> current(app_.GetHost()->GetCurrentShaper());
    EXPECT_EQ(QueryAs<IShaper>(current.get()).get(), static_cast<IShaper*>(own.get())) << call;
  }
  EXPECT_EQ(app_.GetCurrentEditor(), nullptr);
  EXPECT_EQ(requests_.hosts, (std::vector<IMovieDocument*>{document.get(), document.get()}));
  ComPtr<IUnknown> again(app_.GetHost()->GetCurrentShaper());
  EXPECT_EQ(QueryAs<IShaper>(again.get()).get(), static_cast<IShaper*>(own.get()));
  // The object's shaper still works for its document after the editor is made.
  requests_ = {};
  // Called directly on the shaper: had making the editor cleared its host, a null would be logged
  // here.
  own->CreateEditor("modify");
  EXPECT_EQ(requests_.hosts, (std::vector<IMovieDocument*>{document.get()}));

  // Without the object, a new shaper of the current kind again.
  document->engine->SetActiveObject(false);
  ComPtr<IUnknown> fresh(app_.GetHost()->GetCurrentShaper());
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(QueryAs<IShaper>(fresh.get()).get(), static_cast<IShaper*>(own.get()));
  app_.SetActiveMovieView(nullptr);
}

TEST_F(CurrentToolTest, NoToolNoEditor) {
  app_.GetEnvironment()->SetValueAndRelease("shaper", CreateStringValue("Unknown"), nullptr);
  EXPECT_EQ(app_.GetCurrentEditor(), nullptr);
  EXPECT_TRUE(requests_.modes.empty());
}

}  // namespace
}  // namespace mosaro::test

namespace mosaro::test {
namespace {

// Both tables hold both keys, but the shaper lists only "color". So "color" reads the object's 7,
// while "other" stays at the environment's 2 rather than the object's 8.
TEST_F(CurrentToolTest, TheActiveObjectLendsItsKindsEnvironmentKeys) {
  auto script = std::make_shared<ShaperScript>();
  script->environment_keys.Reset(CreateStringList());
  script->environment_keys->Add("color");
  ComPtr<RecordingShaper> shaper(NewComObject<RecordingShaper>("Editing", nullptr, script));
  ComPtr<RecordingMovieDocument> document(NewComObject<RecordingMovieDocument>("a.avi"));
  document->engine->SetActiveObject(true);
  ISettingsTable* object = document->engine->active_object->settings.get();
  object->SetValueAndRelease("color", CreateShortValue(7), nullptr);
  object->SetValueAndRelease("other", CreateShortValue(8), nullptr);
  document->engine->active_object->shaper = ComPtr<IShaper>::Share(static_cast<IShaper*>(shaper.get()));
  app_.GetEnvironment()->SetValueAndRelease("color", CreateShortValue(1), nullptr);
  app_.GetEnvironment()->SetValueAndRelease("other", CreateShortValue(2), nullptr);
  ComPtr<RecordingViewSite> view(NewComObject<RecordingViewSite>(document.get()));
  app_.SetActiveMovieView(view.get());
  app_.RefreshToolSettings();
  EXPECT_EQ(ComPtr<ISettingValue>(app_.GetHost()->GetSettingValue("color"))->GetShort(), 7);
  EXPECT_EQ(ComPtr<ISettingValue>(app_.GetHost()->GetSettingValue("other"))->GetShort(), 2);
  app_.SetActiveMovieView(nullptr);
}

}  // namespace
}  // namespace mosaro::test
