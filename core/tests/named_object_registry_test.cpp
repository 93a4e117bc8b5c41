/*
 * Checks a registry that makes objects by name from registered prototypes. Register reads the name
 * through IShaperInfo, shows it on the splash and keeps a reference; CreateInstance then gives a
 * separate object of that kind. The shapers count themselves in a counter passed to them, so live_
 * shows how many prototypes and instances exist.
 */
#include "core/named_object_registry.h"

#include <gtest/gtest.h>

#include "core/interfaces/shaper.h"
#include "tests/support/recording_shaper.h"
#include "tests/support/recording_splash.h"

namespace mosaro {
namespace {

using test::RecordingShaper;

std::string KindOf(IUnknown* object) {
  auto info = QueryAs<IShaperInfo>(object);
  return info ? info->GetKindName() : "";
}

class NamedObjectRegistryTest : public ::testing::Test {
 protected:
  void Register(const char* kind) {
    // This local pointer lets go on return, leaving the registry as the prototype's only owner.
    CUnknownPtr prototype(static_cast<IShaperInfo*>(NewComObject<RecordingShaper>(kind, &live_)));
    registry_->Register(prototype);
  }

  // Declared before registry_ because prototypes still update it when the registry is destroyed.
  int live_ = 0;
  ComPtr<test::RecordingSplash> splash_{NewComObject<test::RecordingSplash>()};
  CNamedObjectRegistryPtr registry_{CreateNamedObjectRegistry(splash_.get())};
};

TEST_F(NamedObjectRegistryTest, CreatesNewIndependentObjectsByName) {
  Register("Rectangle");
  Register("Paintbrush");
  EXPECT_EQ(splash_->texts, (std::vector<std::string>{"Rectangle", "Paintbrush"}));
  CUnknownPtr a(registry_->CreateInstance("Rectangle"));
  CUnknownPtr b(registry_->CreateInstance("Rectangle"));
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(KindOf(a), "Rectangle");
  // Two prototypes plus two instances.
  EXPECT_EQ(live_, 4);
}

TEST_F(NamedObjectRegistryTest, UnknownNamesGiveNull) {
  Register("Rectangle");
  // Upper and lower case count as different in names.
  EXPECT_EQ(registry_->CreateInstance("rectangle"), nullptr);
  EXPECT_EQ(registry_->CreateInstance("Ellipse"), nullptr);
}

TEST_F(NamedObjectRegistryTest, ADuplicateNameReplacesAndReleasesTheFirst) {
  int first_live = 0;
  CUnknownPtr first(static_cast<IShaperInfo*>(NewComObject<RecordingShaper>("Line", &first_live)));
  registry_->Register(first);
  first = nullptr;
  EXPECT_EQ(first_live, 1);
  Register("Line");
  EXPECT_EQ(first_live, 0);
  CUnknownPtr made(registry_->CreateInstance("Line"));
  EXPECT_EQ(first_live, 0);
  // The second prototype and the object made from it.
  EXPECT_EQ(live_, 2);
}

TEST_F(NamedObjectRegistryTest, ReleaseAllReleasesEveryPrototypeOnce) {
  Register("Rectangle");
  Register("Star");
  EXPECT_EQ(live_, 2);
  registry_->ReleaseAll();
  EXPECT_EQ(live_, 0);
  EXPECT_EQ(registry_->CreateInstance("Star"), nullptr);
}

TEST_F(NamedObjectRegistryTest, AnObjectWithoutShaperInfoIsRefused) {
  ComPtr<test::RecordingSplash> not_a_shaper(NewComObject<test::RecordingSplash>());
  // A splash answers no IShaperInfo, so there is no name to file it under.
  EXPECT_THROW(registry_->Register(not_a_shaper.get()), COleException);
}

}  // namespace
}  // namespace mosaro
