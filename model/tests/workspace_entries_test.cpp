// The workspace entries of the profile: their texts, the stale keys, and
// what a damaged list does.

#include <gtest/gtest.h>

#include "model/workspace_entries.h"
#include "platform/profile/profile.h"
#include "tests/support/temp_files.h"

namespace mosaro::test {
namespace {

// Sets values that mostly differ from field to field, so that two swapped fields show in the text.
// What it leaves alone keeps its default: the four min and max coordinates print as -1,
// grid_height as 8, and snap, grid_y, onion_shown and mask_shown as 0.
WorkspaceViewRecord SomeView(int document, int view) {
  WorkspaceViewRecord r;
  r.document = document;
  r.view = view;
  r.flags = kRestoreToMaximized;
  r.show_command = 3;
  r.normal = {10, 20, 330, 260};
  r.time = 0.3;
  r.zoom = -2;
  r.scroll = {5, 7};
  r.time_bar_start = 0.1;
  r.thumbnail_step = 2;
  r.grid_shown = true;
  r.grid_x = 3;
  r.grid_width = 16;
  r.onion = {1, 0, 1, 12, 14, 1, 0, 3};
  r.alpha_shown = true;
  return r;
}

class WorkspaceEntries : public ::testing::Test {
 protected:
  Profile Load() { return Profile::Load(dir_ / "MOSARO.INI"); }
  // Must stay declared before profile_, whose initializer calls Load() and so needs the directory
  // to exist already.
  TempDir dir_;
  Profile profile_ = Load();
};

TEST_F(WorkspaceEntries, ViewAndDocumentEntriesRoundTripInTheCLocale) {
  const WorkspaceViewRecord view = SomeView(1, 2);
  const std::string text = FormatViewEntry(view);
  EXPECT_EQ(text, "1,2,2,3,-1,-1,-1,-1,10,20,330,260,0.300000,-2,5,7,0.100000,2,1,0,3,0,16,8,0,1,0,1,12,14,1,0,3,0,1");
  WorkspaceViewRecord read;
  ASSERT_TRUE(ParseViewEntry(text, read));
  EXPECT_EQ(read, view);
  // Fields may be split by spaces and tabs too, empty ones skipped.
  std::string spaced = text;
  // Numbers hold no spaces, so turning the commas into spaces keeps the same 35 fields; the extra
  // blank and tab at the ends only make empty pieces.
  for (char& c : spaced) c = c == ',' ? ' ' : c;
  ASSERT_TRUE(ParseViewEntry(" " + spaced + "\t", read));
  EXPECT_EQ(read, view);

  // The path has a comma and a double space of its own, which survive because the parser counts
  // its five commas from the end of the text.
  const WorkspaceDocumentRecord doc{"/films/a, b  c.avi", 0.4, 0.2, 0.6, 3, 1};
  EXPECT_EQ(FormatDocumentEntry(doc), "/films/a, b  c.avi,0.400000,0.200000,0.600000,3,1");
  WorkspaceDocumentRecord back;
  ASSERT_TRUE(ParseDocumentEntry(FormatDocumentEntry(doc), back));
  EXPECT_EQ(back, doc);
  // An entry of an older list without commas in its path reads as before.
  ASSERT_TRUE(ParseDocumentEntry("/films/x.avi,1.000000,0.000000,2.000000,0,0", back));
  EXPECT_EQ(back.path, "/films/x.avi");
  // An untitled movie of an older list reads with no path: its windows are
  // left out, the others come back.
  ASSERT_TRUE(ParseDocumentEntry(",0.000000,0.000000,0.000000,0,0", back));
  EXPECT_EQ(back.path, "");
}

TEST_F(WorkspaceEntries, DamagedEntriesAreRefused) {
  const std::string good = FormatViewEntry(SomeView(0, 0));
  // Rebuilds the good entry with the field at the index, counted from 0, replaced: index 0 is the
  // document, 3 the show command, 5 a coordinate, 12 the time and 13 the zoom.
  const auto with_field = [&good](int index, const std::string& value) {
    std::string text;
    int i = 0;
    std::size_t at = 0;
    for (std::size_t comma = good.find(','); ; comma = good.find(',', at)) {
      const std::string field = good.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
      text += (text.empty() && i == 0 ? "" : ",") + (i == index ? value : field);
      ++i;
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    return text;
  };
  // Each case breaks one rule: document 99 is past the highest index 98 and -3 is neither special
  // mark, zoom must lie in -3 to 5 and the show command in 1 to 3, and "1e9" is not a whole number
  // because the integer reader stops at the e.
  const std::string cases[] = {
      with_field(0, "99"),  with_field(0, "-3"),   with_field(13, "6"),  with_field(13, "-4"),
      with_field(3, "7"),   with_field(3, "0"),    with_field(12, "x"),  with_field(5, "1e9"),
      good.substr(0, good.rfind(',')),  // a missing field
      "",
  };
  WorkspaceViewRecord read;
  for (const std::string& text : cases) EXPECT_FALSE(ParseViewEntry(text, read)) << text;
  // The bounds themselves are accepted, and a lone "-2" suffices because a negative document ends
  // the parse before the other fields are read.
  EXPECT_TRUE(ParseViewEntry(with_field(0, "98"), read));
  EXPECT_TRUE(ParseViewEntry(with_field(13, "5"), read));
  EXPECT_TRUE(ParseViewEntry("-2", read));
  EXPECT_EQ(read.document, kWorkspaceBrowser);

  WorkspaceDocumentRecord doc;
  // The first and third texts have four commas where five are needed. The last is built with its
  // length, 23, since a plain literal would end at the NUL in the path.
  const std::string texts[] = {"a.avi,1.0,2.0,3.0,0", "a.avi,1.0,2.0,x,0,0", "1.0,2.0,3.0,0,0", "",
                               std::string("a\0b.avi,1.0,2.0,3.0,0,0", 23)};
  for (const std::string& text : texts) {
    EXPECT_FALSE(ParseDocumentEntry(text, doc)) << text;
  }
}

TEST_F(WorkspaceEntries, TheListEndsAfterItsLastWindowAndAShorterOneDropsTheRest) {
  // Three windows fill View0 to View2, so the end mark lands in View3.
  WriteWorkspace(profile_, {SomeView(0, 0), SomeView(0, 1), SomeView(1, 0)},
                 {{"/m/a.avi", 0.1, 0.0, 0.2, 0, 1}, {"/m/b.avi", 0.0, 0.0, 0.0, 0, 0}});
  EXPECT_EQ(profile_.GetString("Window", "View3"), "-1");
  EXPECT_EQ(profile_.GetString("Window", "Document1").substr(0, 9), "/m/b.avi,");
  std::vector<WorkspaceViewRecord> views;
  std::vector<WorkspaceDocumentRecord> documents;
  ASSERT_TRUE(ReadWorkspace(profile_, views, documents));
  ASSERT_EQ(views.size(), 3u);
  EXPECT_EQ(views[2], SomeView(1, 0));
  ASSERT_EQ(documents.size(), 2u);
  EXPECT_EQ(documents[0].path, "/m/a.avi");

  // With one window the end mark overwrites View1, while View2, View3 and Document1 are left over
  // from the longer list and have to be deleted.
  WriteWorkspace(profile_, {SomeView(0, 0)}, {{"/m/a.avi", 0.1, 0.0, 0.2, 0, 1}});
  EXPECT_EQ(profile_.GetString("Window", "View1"), "-1");
  for (const char* key : {"View2", "View3", "Document1"}) EXPECT_EQ(profile_.GetString("Window", key), "") << key;
  ASSERT_TRUE(ReadWorkspace(profile_, views, documents));
  EXPECT_EQ(views.size(), 1u);
  EXPECT_EQ(documents.size(), 1u);
}

TEST_F(WorkspaceEntries, ADamagedListReadsAsNothing) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::string>> keys;
  };
  const std::string view = FormatViewEntry(SomeView(0, 0));
  const std::string doc = FormatDocumentEntry({"/m/a.avi", 0.0, 0.0, 0.0, 0, 0});
  // The first entry is good in three of the cases, so they also show that one later fault discards
  // what was read before it.
  const Case cases[] = {
      {"no document entry", {{"View0", view}, {"View1", "-1"}}},
      {"a document out of order", {{"View0", FormatViewEntry(SomeView(1, 0))}, {"Document1", doc}}},
      {"a bad second window", {{"View0", view}, {"View1", "0,1,0"}, {"Document0", doc}}},
      {"a document entry short of a field", {{"View0", view}, {"Document0", "/m/a.avi,0.000000,0.000000,0"}}},
  };
  for (const Case& c : cases) {
    // A fresh profile for each case, so that keys of one case can't complete the list of the next.
    TempDir dir;
    Profile profile = Profile::Load(dir / "p.ini");
    for (const auto& [key, value] : c.keys) profile.WriteString("Window", key, value);
    // Starts with a record in it, so that the check for empty proves the failed read cleared the
    // vector.
    std::vector<WorkspaceViewRecord> views{SomeView(0, 0)};
    std::vector<WorkspaceDocumentRecord> documents;
    EXPECT_FALSE(ReadWorkspace(profile, views, documents)) << c.what;
    EXPECT_TRUE(views.empty()) << c.what;
  }
}

// Of 120 windows, numbers 0 to 98 are written and the end mark takes View99. They share document
// 0, so one document entry is enough.
TEST_F(WorkspaceEntries, AtMostNinetyNineWindowsAreWritten) {
  std::vector<WorkspaceViewRecord> views(120, SomeView(0, 0));
  for (int i = 0; i < 120; ++i) views[static_cast<std::size_t>(i)].view = i;
  WriteWorkspace(profile_, views, {{"/m/a.avi", 0.0, 0.0, 0.0, 0, 0}});
  EXPECT_NE(profile_.GetString("Window", "View98"), "-1");
  EXPECT_EQ(profile_.GetString("Window", "View99"), "-1");
  EXPECT_EQ(profile_.GetString("Window", "View100"), "");
}

}  // namespace
}  // namespace mosaro::test
