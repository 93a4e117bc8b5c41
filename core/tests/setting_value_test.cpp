/*
 * Checks tagged values that hold one payload each, from plain numbers and texts to tables and
 * point lists, and a list of texts. Values are made by factory functions, read through the getter
 * that fits their tag, and copied with Clone, which must leave nothing shared with the original.
 * Values and tables are reference counted, so most tests keep them in smart pointers, while one
 * test counts references by hand.
 */
#include "core/setting_value.h"

#include <gtest/gtest.h>

#include <array>

#include "core/exceptions.h"
#include "core/point_list.h"
#include "core/settings_table.h"
#include "core/string_list.h"

namespace mosaro {
namespace {

TEST(SettingValueTest, FactoriesStoreTheirTagAndPayload) {
  const std::array<std::uint8_t, 3> bytes{1, 2, 3};
  CSettingValuePtr s(CreateShortValue(-2)), d(CreateDoubleValue(0.2)), t(CreateStringValue("Rectangle")),
      null_text(CreateStringValue(static_cast<const char*>(nullptr))), rgb(CreateRGBValue(RGBAColor(10, 20, 30, 40))),
      rgba(CreateRGBAValue(RGBAColor(10, 20, 30, 40))), blob(CreateBlobValue(bytes)), empty_blob(CreateBlobValue({}));
  EXPECT_EQ(s->GetType(), SettingType::kShort);
  EXPECT_EQ(s->GetShort(), -2);
  EXPECT_EQ(d->GetType(), SettingType::kDouble);
  EXPECT_EQ(d->GetDouble(), 0.2);
  EXPECT_EQ(t->GetType(), SettingType::kString);
  EXPECT_STREQ(t->GetString(), "Rectangle");
  EXPECT_EQ(null_text->GetType(), SettingType::kString);
  EXPECT_EQ(null_text->GetString(), nullptr);
  EXPECT_EQ(rgb->GetType(), SettingType::kRgb);
  // The value was made from a color with alpha 40, but an RGB value keeps only the three color
  // channels.
  EXPECT_EQ(rgb->GetRGB(), RGBColor(10, 20, 30));
  EXPECT_EQ(rgba->GetType(), SettingType::kRgba);
  EXPECT_EQ(rgba->GetRGBA(), RGBAColor(10, 20, 30, 40));
  EXPECT_EQ(blob->GetType(), SettingType::kBlob);
  EXPECT_TRUE(std::ranges::equal(blob->GetBlob(), bytes));
  EXPECT_EQ(empty_blob->GetBlob().size(), 0u);
}

TEST(SettingValueTest, AGetterOfAnotherTagRaisesNotSupported) {
  CSettingValuePtr rgb(CreateRGBValue(RGBColor(1, 2, 3)));
  // Getters do not convert between tags, not even from RGB to the closely related RGBA.
  EXPECT_THROW(rgb->GetRGBA(), CNotSupportedException);
  EXPECT_THROW(rgb->GetShort(), CNotSupportedException);
  EXPECT_THROW(rgb->GetTable(), CNotSupportedException);
}

TEST(SettingValueTest, ABlockOver65535BytesIsRefused) {
  std::vector<std::uint8_t> big(65536);
  EXPECT_THROW(CreateBlobValue(big), CNotSupportedException);
  // 65535 is the largest length that fits in 16 bits, so the limit itself is accepted and one byte
  // more is refused.
  CSettingValuePtr largest(CreateBlobValue(std::span(big).first(65535)));
  EXPECT_EQ(largest->GetBlob().size(), 65535u);
}

TEST(SettingValueTest, ClonesOfPlainValuesAreEqualAndIndependent) {
  // Null and empty have to survive cloning as two different texts.
  const char* cases[] = {"text", nullptr, ""};
  for (const char* text : cases) {
    CSettingValuePtr value(CreateStringValue(text));
    CSettingValuePtr clone(value->Clone());
    ASSERT_EQ(clone->GetType(), SettingType::kString);
    if (text) {
      EXPECT_STREQ(clone->GetString(), text);
      // Different addresses prove that the clone owns its characters, so it can outlive the
      // original.
      EXPECT_NE(clone->GetString(), value->GetString());
    } else {
      EXPECT_EQ(clone->GetString(), nullptr);
    }
  }
  CSettingValuePtr rgba(CreateRGBAValue(RGBAColor(1, 2, 3, 4)));
  // Clone returns a new reference. The temporary holder releases it, but only after the whole
  // comparison is done.
  EXPECT_EQ(CSettingValuePtr(rgba->Clone())->GetRGBA(), RGBAColor(1, 2, 3, 4));
}

TEST(SettingValueTest, CloneOfAPairCopiesStartAndEndDeeply) {
  CSettingsTablePtr pair(CreateSettingsTable());
  pair->SetValueAndRelease("start", CreateShortValue(1), nullptr);
  pair->SetValueAndRelease("end", CreateShortValue(9), nullptr);
  CSettingValuePtr value(CreateInterpolatedValue(pair));
  CSettingValuePtr clone(value->Clone());
  ASSERT_EQ(clone->GetType(), SettingType::kInterpolated);
  // The pointer is borrowed from the clone and stays usable only while the clone holds the pair.
  ISettingsTable* copied = clone->GetInterpolated();
  EXPECT_NE(copied, pair.get());
  EXPECT_EQ(copied->Lookup("start")->GetShort(), 1);
  EXPECT_EQ(copied->Lookup("end")->GetShort(), 9);
  EXPECT_NE(copied->Lookup("start"), pair->Lookup("start"));
  // Replacing an entry in the copy must not show in the original, which a copy sharing the same
  // table would fail.
  copied->SetValueAndRelease("end", CreateShortValue(5), nullptr);
  EXPECT_EQ(pair->Lookup("end")->GetShort(), 9);
}

TEST(SettingValueTest, CloneOfATableHoldingAPointListCopiesTheList) {
  CPointListPtr points(CreatePointList());
  points->Append(RealPoint(1, 2), 3, 0.5);
  CSettingsTablePtr inner(CreateSettingsTable());
  inner->SetValueAndRelease("path", CreatePointListValue(points), nullptr);
  CSettingValuePtr value(CreateTableValue(inner));
  CSettingValuePtr clone(value->Clone());
  // The list sits two levels down, so the copy has to descend through the table into the value
  // inside it.
  IPointList* copy = clone->GetTable()->Lookup("path")->GetPointList();
  EXPECT_NE(copy, points.get());
  ASSERT_EQ(copy->GetCount(), 1);
  EXPECT_EQ(copy->GetPoint(0).x, 1);
  EXPECT_EQ(copy->GetTime(0), 3);
  EXPECT_EQ(copy->GetPressure(0), 0.5);
}

TEST(SettingValueTest, AnObjectValueHoldsOneReferenceUntilReleased) {
  CSettingsTablePtr table(CreateSettingsTable());
  ISettingValue* value = CreateTableValue(table);
  // The count is read by adding a reference: one for the smart pointer, one for the value and this
  // one make 3. It is given back at once so that the next reading is not off by one.
  EXPECT_EQ(table->AddRef(), 3);
  table->Release();
  value->Release();
  // Releasing the value destroyed it and dropped its reference, leaving the smart pointer and this
  // probe.
  EXPECT_EQ(table->AddRef(), 2);
  table->Release();
}

TEST(StringListTest, KeepsCopiesInOrderAndFindsEqualTexts) {
  CStringListPtr list(CreateStringList());
  // An empty list does not contain even the empty text.
  EXPECT_FALSE(list->Contains(""));
  std::string text = "a";
  EXPECT_EQ(list->Add(text), 0);
  // Changing the source string afterwards must not reach the list, which holds its own copy.
  text = "changed";
  // Equal texts are not merged: the second "a" gets its own index, and Add returns that index.
  EXPECT_EQ(list->Add("a"), 1);
  EXPECT_EQ(list->Add("B"), 2);
  EXPECT_EQ(list->GetCount(), 3);
  EXPECT_EQ(list->GetAt(0), "a");
  EXPECT_EQ(list->GetAt(1), "a");
  EXPECT_TRUE(list->Contains("B"));
  EXPECT_FALSE(list->Contains("b"));
}

}  // namespace
}  // namespace mosaro
