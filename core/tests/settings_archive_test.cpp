/*
 * Checks the binary form of settings tables in both directions against stored sample files.
 * Helpers write a table to bytes, load bytes into a table, or return the cause of a failed load,
 * and small builders rebuild in memory what the samples contain. Further tests assemble byte
 * sequences by hand to reach the format's edges: damaged or truncated input, junk in ignored bits,
 * tables that contain themselves, and nesting at and beyond the limit. Failed operations must
 * leave the destination as it was, whether that is a table holder or an archive.
 */
#include "core/settings_archive.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/exceptions.h"
#include "core/point_list.h"
#include "core/setting_value.h"

namespace mosaro {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Golden(const std::string& name) {
  // Binary mode keeps the stream from translating line endings, which would change the bytes on
  // some platforms.
  std::ifstream in(std::string(MOSARO_TEST_DATA) + "/archive/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes Store(ISettingsTable* table) {
  // The serializer takes a holder by reference because loading may replace the table, so the
  // borrowed pointer is wrapped in one first.
  CSettingsTablePtr holder = CSettingsTablePtr::Share(table);
  CArchive out;
  SerializeSettingsTable(holder, out);
  return out.Data();
}

CSettingsTablePtr Load(const Bytes& bytes) {
  // An archive built over bytes reads; one built without arguments, as in Store, writes. The same
  // serializing function serves both.
  CArchive in{std::span(bytes)};
  CSettingsTablePtr table;
  SerializeSettingsTable(table, in);
  // Bytes left over would mean that reader and writer disagree about the layout even though the
  // load succeeded.
  EXPECT_EQ(in.Remaining(), 0u);
  return table;
}

// Returns 0 when nothing was thrown, so a load that wrongly succeeds fails the comparison with an
// expected cause.
int LoadFailure(const Bytes& bytes) {
  CArchive in{std::span(bytes)};
  CSettingsTablePtr table(CreateSettingsTable());
  ISettingsTable* before = table.get();
  try {
    SerializeSettingsTable(table, in);
  } catch (const CArchiveException& e) {
    EXPECT_EQ(table.get(), before);  // the holder keeps what it had
    return e.GetCause();
  }
  return 0;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Builds the short form of a text, a length byte followed by the characters. It holds only below
// 255 characters, because a length byte of FF announces the long form.
Bytes Text(std::string_view s) {
  Bytes out(s.size() + 1);
  out[0] = static_cast<std::uint8_t>(s.size());
  std::copy(s.begin(), s.end(), out.begin() + 1);
  return out;
}

// The tables the golden files hold.
CSettingsTablePtr ShortMinusTwo() {
  CSettingsTablePtr t(CreateSettingsTable());
  t->SetValueAndRelease("s", CreateShortValue(-2), nullptr);
  return t;
}
// Used with 254 and 255 characters, the last length in the short form and the first in the long
// one.
CSettingsTablePtr OneText(char c, std::size_t length) {
  CSettingsTablePtr t(CreateSettingsTable());
  t->SetValueAndRelease("t", CreateStringValue(std::string(length, c)), nullptr);
  return t;
}
CSettingsTablePtr TwoPointLists() {
  // One list has points and the other has none, so a count of zero is covered too.
  CPointListPtr path(CreatePointList()), none(CreatePointList());
  path->Append(RealPoint(1.5, -2), 10, 1);
  path->Append(RealPoint(3, 4), 20, -1);
  CSettingsTablePtr t(CreateSettingsTable());
  t->SetValueAndRelease("path", CreatePointListValue(path), nullptr);
  t->SetValueAndRelease("none", CreatePointListValue(none), nullptr);
  return t;
}
// Mixes plain values, a table inside a table and a start and end pair, so that the sample covers
// the tags that the simpler samples leave out.
CSettingsTablePtr Nested() {
  CSettingsTablePtr ink(CreateSettingsTable()), inks(CreateSettingsTable()), pair(CreateSettingsTable());
  ink->SetValueAndRelease("intensity", CreateShortValue(100), nullptr);
  inks->SetValueAndRelease("Color Ink", CreateTableValue(ink), nullptr);
  pair->SetValueAndRelease("start", CreateDoubleValue(0.5), nullptr);
  pair->SetValueAndRelease("end", CreateDoubleValue(24.0), nullptr);
  const std::uint8_t block[] = {1, 2, 3};
  CSettingsTablePtr t(CreateSettingsTable());
  t->SetValueAndRelease("color", CreateRGBValue(RGBColor(0, 255, 0)), nullptr);
  t->SetValueAndRelease("inkSettings", CreateTableValue(inks), nullptr);
  t->SetValueAndRelease("size", CreateInterpolatedValue(pair), nullptr);
  t->SetValueAndRelease("backgroundColor", CreateRGBAValue(RGBAColor(255, 255, 255, 128)), nullptr);
  // The accented letter takes two bytes in UTF-8, so the text has four characters but five bytes.
  t->SetValueAndRelease("name", CreateStringValue("F\xC3\xA4rg"), nullptr);
  t->SetValueAndRelease("block", CreateBlobValue(block), nullptr);
  return t;
}

TEST(SettingsArchiveTest, StoresTheGoldenBytesAndReadsThemBack) {
  struct Case {
    const char* file;
    CSettingsTablePtr table;
  } cases[] = {
      {"empty_table.bin", CSettingsTablePtr(CreateSettingsTable())},
      {"short_minus_two.bin", ShortMinusTwo()},
      {"text_254.bin", OneText('a', 254)},
      {"text_255.bin", OneText('b', 255)},
      {"point_list.bin", TwoPointLists()},
      {"nested.bin", Nested()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes golden = Golden(c.file);
    // Writing the built table and rewriting the loaded one must both give the sample. The first
    // alone would miss a reader that loses or reorders entries.
    EXPECT_EQ(Store(c.table), golden);
    CSettingsTablePtr back = Load(golden);
    ASSERT_TRUE(back);
    EXPECT_EQ(Store(back), golden);
  }
  // The first word says that a table is present and the second that it has no entries.
  EXPECT_EQ(Golden("empty_table.bin"), (Bytes{1, 0, 0, 0}));
  const Bytes long_text = Golden("text_255.bin");
  // The text starts at byte 8, after the present word, the entry count, the two-byte key "t" and
  // the tag. It opens with the marker FF, followed by the length 255 as a little-endian word, FF
  // 00.
  EXPECT_EQ(Bytes(long_text.begin() + 8, long_text.begin() + 11), (Bytes{0xFF, 0xFF, 0x00}));
}

TEST(SettingsArchiveTest, ReadValuesHaveTheirTagsAndContents) {
  CSettingsTablePtr t = Load(Golden("nested.bin"));
  EXPECT_EQ(t->Lookup("color")->GetType(), SettingType::kRgb);
  EXPECT_EQ(t->Lookup("backgroundColor")->GetRGBA(), RGBAColor(255, 255, 255, 128));
  EXPECT_EQ(t->Lookup("inkSettings")->GetTable()->Lookup("Color Ink")->GetTable()->Lookup("intensity")->GetShort(),
            100);
  ISettingValue* size = t->Lookup("size");
  ASSERT_EQ(size->GetType(), SettingType::kInterpolated);
  EXPECT_EQ(size->GetInterpolated()->Lookup("end")->GetDouble(), 24.0);
  EXPECT_STREQ(t->Lookup("name")->GetString(), "F\xC3\xA4rg");
  CSettingsTablePtr lists = Load(Golden("point_list.bin"));
  IPointList* path = lists->Lookup("path")->GetPointList();
  ASSERT_EQ(path->GetCount(), 2);
  EXPECT_EQ(path->GetPoint(0).y, -2);
  EXPECT_EQ(path->GetTime(1), 20);
  EXPECT_EQ(path->GetPressure(1), -1);
  EXPECT_EQ(Load(Golden("short_minus_two.bin"))->Lookup("s")->GetShort(), -2);
}

TEST(SettingsArchiveTest, AnAbsentTableIsOneZeroWordBothWays) {
  CSettingsTablePtr none;
  CArchive out;
  SerializeSettingsTable(none, out);
  EXPECT_EQ(out.Data(), Golden("absent_table.bin"));
  const Bytes zero = Golden("absent_table.bin");
  CArchive in{std::span(zero)};
  CSettingsTablePtr table(CreateSettingsTable());
  SerializeSettingsTable(table, in);
  // The holder had a table before the load, so an absent one has to clear it and not just leave it
  // alone.
  EXPECT_FALSE(table);
}

TEST(SettingsArchiveTest, ReadersKeepOnlyWhatTheFormatSays) {
  // A short uses the low word of its LONG; any non-zero present word is 1; a
  // null text is written as the empty text; a block length is the low word.
  const Bytes high_junk = Concat({{7, 0, 1, 0}, Text("s"), {0, 0, 2, 0, 1, 0}});
  // The value bytes 02 00 01 00 form 0x00010002, whose low word is 2. The present word of 7 is
  // accepted like a 1.
  EXPECT_EQ(Load(high_junk)->Lookup("s")->GetShort(), 2);

  CSettingsTablePtr t(CreateSettingsTable());
  t->SetValueAndRelease("n", CreateStringValue(static_cast<const char*>(nullptr)), nullptr);
  // After the key come the text tag, 2 as a word, and a single zero length byte; null and empty
  // texts are therefore the same once stored.
  EXPECT_EQ(Store(t), Concat({{1, 0, 1, 0}, Text("n"), {2, 0, 0}}));

  std::vector<std::uint8_t> big(40000, 7);
  // Clearing the table leaves "b" as its only entry, which keeps the payload at byte 8.
  t->RemoveAll();
  t->SetValueAndRelease("b", CreateBlobValue(big), nullptr);
  const Bytes stored = Store(t);
  // 40000 is 0x9C40. As a signed 16-bit number it is negative, so widening it to four bytes fills
  // the upper half with FF. The reader uses only the low word and gets 40000 back.
  EXPECT_EQ(Bytes(stored.begin() + 8, stored.begin() + 12), (Bytes{0x40, 0x9C, 0xFF, 0xFF}));
  EXPECT_EQ(Load(stored)->Lookup("b")->GetBlob().size(), 40000u);
}

TEST(SettingsArchiveTest, DamagedDataIsRefusedWithTheRightCause) {
  // A present table with one entry under the key "k", ready for each case to append a tag and a
  // payload.
  const Bytes head = Concat({{1, 0, 1, 0}, Text("k")});
  // The cause tells two kinds of damage apart. Bytes that can be read but make no sense, such as
  // an unknown tag, a count of -1 or a count of 0x7B83 = 31619, are an invalid format. Data that
  // stops before a promised length or count is met is an end of file: the cut text announces
  // 0x0100 = 256 characters and supplies one.
  struct Case {
    const char* name;
    Bytes bytes;
    int cause;
  } cases[] = {
      {"unknown tag", Concat({head, {9, 0, 0, 0, 0, 0}}), CArchiveException::kInvalidFormat},
      {"unset tag", Concat({head, {0x9A, 0x02}}), CArchiveException::kInvalidFormat},
      {"nested table absent", Concat({head, {5, 0, 0, 0}}), CArchiveException::kInvalidFormat},
      {"pair without end", Concat({head, {7, 0, 1, 0, 1, 0}, Text("start"), {0, 0, 1, 0, 0, 0}}),
       CArchiveException::kInvalidFormat},
      {"negative point count", Concat({head, {6, 0, 0xFF, 0xFF, 0xFF, 0xFF}}), CArchiveException::kInvalidFormat},
      {"point count over the list's limit", Concat({head, {6, 0, 0x83, 0x7B, 0, 0}}),
       CArchiveException::kInvalidFormat},
      {"points missing", Concat({head, {6, 0, 2, 0, 0, 0}, Bytes(32, 0)}), CArchiveException::kEndOfFile},
      {"block longer than the data", Concat({head, {8, 0, 5, 0, 0, 0, 1, 2}}), CArchiveException::kEndOfFile},
      {"entries missing", {1, 0, 2, 0}, CArchiveException::kEndOfFile},
      {"long text cut", Concat({head, {2, 0, 0xFF, 0x00, 0x01, 'x'}}), CArchiveException::kEndOfFile},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadFailure(c.bytes), c.cause) << c.name;
}

TEST(SettingsArchiveTest, EveryTruncationOfAGoldenFileEndsEarly) {
  for (const char* file : {"nested.bin", "point_list.bin", "text_255.bin"}) {
    const Bytes golden = Golden(file);
    // Covers each proper prefix, from no bytes at all up to one byte short. The counts and lengths
    // already read promise more data, so none of them may pass as a complete table.
    for (std::size_t n = 0; n < golden.size(); ++n) {
      EXPECT_EQ(LoadFailure(Bytes(golden.begin(), golden.begin() + static_cast<std::ptrdiff_t>(n))),
                CArchiveException::kEndOfFile)
          << file << " cut at " << n;
    }
  }
}

// A chain of tables, each holding the next under "t", levels tables deep.
CSettingsTablePtr Chain(int levels) {
  CSettingsTablePtr top(CreateSettingsTable());
  ISettingsTable* at = top.get();
  for (int i = 0; i < levels; ++i) {
    CSettingsTablePtr next(CreateSettingsTable());
    at->SetValueAndRelease("t", CreateTableValue(next), nullptr);
    // The raw pointer outlives the local holder because the value just stored in the parent keeps
    // a reference to the table.
    at = next.get();
  }
  return top;
}

TEST(SettingsArchiveTest, RefusedTablesAddNothingToTheArchive) {
  // The two tables refer to each other, one through a table value and the other through a pair
  // value, so a writer that merely followed the references would never finish.
  CSettingsTablePtr looped(CreateSettingsTable()), inner(CreateSettingsTable());
  looped->SetValueAndRelease("inner", CreateTableValue(inner), nullptr);
  inner->SetValueAndRelease("loop", CreateInterpolatedValue(looped), nullptr);
  CSettingsTablePtr long_text = OneText('x', 65536);
  struct Case {
    const char* name;
    // The pointers own nothing by themselves. The chain is a temporary, so its reference is
    // detached here and has to be released by hand after the loop.
    ISettingsTable* table;
  } cases[] = {
      {"contains itself", looped},
      {"nested too deeply", Chain(kMaxSettingsNesting + 1).Detach()},
      {"text over 65535 bytes", long_text},
  };
  for (const Case& c : cases) {
    CArchive out;
    // A word already in the archive shows that a refusal removes only what the failed table added.
    // It is stored low byte first, hence CD AB below.
    out.WriteWord(0xABCD);
    CSettingsTablePtr table = CSettingsTablePtr::Share(c.table);
    EXPECT_THROW(SerializeSettingsTable(table, out), CArchiveException) << c.name;
    EXPECT_EQ(out.Data(), (Bytes{0xCD, 0xAB})) << c.name;
  }
  cases[1].table->Release();
  // Without this, each table would keep the other's count above zero and neither would be freed.
  inner->RemoveAll();  // breaks the reference cycle
}

TEST(SettingsArchiveTest, TheDeepestNestingWrittenIsRead) {
  EXPECT_TRUE(Load(Store(Chain(kMaxSettingsNesting))));
  // One level deeper, written by hand: refused on reading.
  const Bytes link = Concat({{1, 0, 1, 0}, Text("t"), {5, 0}});
  Bytes deeper;
  // The loop includes its upper bound, so it writes one link more than the limit. Each link is a
  // present table with a single entry "t" whose tag, 5, opens the next table.
  for (int i = 0; i <= kMaxSettingsNesting; ++i) deeper = Concat({deeper, link});
  // The innermost table is present and empty, which completes the data and leaves the depth as the
  // only reason for refusal.
  deeper = Concat({deeper, {1, 0, 0, 0}});
  EXPECT_EQ(LoadFailure(deeper), CArchiveException::kInvalidFormat);
}

}  // namespace
}  // namespace mosaro
