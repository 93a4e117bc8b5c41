/*
 * Checks the naming rules behind File Save As with tables of strings, without an application or
 * any files. The rules follow a name on its way: filter patterns and extensions feed the dialog
 * request, the typed name and chosen type give the target, the target's extension picks the
 * writer, and the last test decides whether the document takes the name. Filter indexes are
 * positions in the list that SaveAsRequest builds, so reordering that list changes the expected
 * values throughout.
 */
#include "app/save_names.h"

#include <gtest/gtest.h>

namespace mosaro {
namespace {

TEST(SaveNames, FilterPatternsOfTheTemplates) {
  EXPECT_EQ(GetFilterPattern(kStillPictureFilter), "*.bmp,*.dib,*.rle,*.jpg,*.tif,*.tga,*.pcx,*.gif,*.png");
  EXPECT_EQ(GetFilterPattern(kAviFilter), "*.avi");
  EXPECT_EQ(GetFilterPattern(kMacroFilter), "*.omm");
  EXPECT_EQ(GetFilterPattern(kMaskFilter), "*.msk");
  // Both brackets are needed: with none, or with only the opening one, the pattern is empty.
  EXPECT_EQ(FilterPatternOf("no brackets"), "");
  EXPECT_EQ(FilterPatternOf("open (only"), "");
}

TEST(SaveNames, ExtensionsMatchWholeEntriesWithoutCase) {
  // Kept in a local because the table below stores pointers into it.
  const std::string stills = GetFilterPattern(kStillPictureFilter);
  struct Case {
    const char* ext;
    const char* pattern;
    bool match;
  };
  // An entry has to match in full, so .bm does not match *.bmp. Comma and semicolon both separate
  // entries, and a lone dot or no extension matches nothing here.
  const Case cases[] = {
      {".bmp", stills.c_str(), true}, {".GIF", stills.c_str(), true}, {".bm", stills.c_str(), false},
      {".", "*.omm", false},          {".o", "*.omm", false},         {".omm", "*.omm", true},
      {"", "*.omm", false},           {".avi", "*.avi;*.fli", true},  {".fli", "*.avi;*.fli", true},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtensionMatchesPattern(c.ext, c.pattern), c.match) << c.ext;
  // The extension starts at the last dot and includes it, so "x." gives a dot while "none" gives
  // nothing.
  EXPECT_EQ(LowerExtension("My.Movie.AVI"), ".avi");
  EXPECT_EQ(LowerExtension("x."), ".");
  EXPECT_EQ(LowerExtension("none"), "");
}

TEST(SaveNames, ANeverSavedMovieIsOfferedUnderItsShortTitle) {
  struct Case {
    const char* title;
    const char* offered;
  };
  // The name is cut at a space or semicolon and to eight characters: "Cropped12" becomes
  // "Cropped1". An extension already in the title stays, as in x.flc.
  const Case cases[] = {
      {"Untitled", "Untitled.avi"}, {"my movie#2", "my.avi"}, {"Cropped12", "Cropped1.avi"},
      {"a;b", "a.avi"},             {"x.flc", "x.flc"},
  };
  for (const Case& c : cases) {
    const FileDialogRequest request = SaveAsRequest(TitleSaveName(c.title, ""));
    EXPECT_EQ(request.initial_path, c.offered) << c.title;
  }
  const FileDialogRequest untitled = SaveAsRequest("Untitled");
  // Stops the test here if the list is shorter, since the lines below index up to 15.
  ASSERT_EQ(untitled.filters.size(), 16u);
  EXPECT_EQ(untitled.filters[0], std::make_pair(std::string("Windows AVI (.avi)"), std::string("*.avi")));
  EXPECT_EQ(untitled.filters[11].second, "*.gif");
  EXPECT_EQ(untitled.filters[12], std::make_pair(std::string("PNG (.png)"), std::string("*.png")));
  EXPECT_EQ(untitled.filters[14].second, "*.msk");
  EXPECT_EQ(untitled.filters[15], std::make_pair(std::string("Macro (.omm)"), std::string("*.omm")));
  EXPECT_EQ(untitled.filter_index, 0);
  EXPECT_EQ(untitled.title, "File Save As");
  // The filter first selected follows the extension of the offered name.
  EXPECT_EQ(SaveAsRequest("clip.flc").filter_index, 1);
  EXPECT_EQ(SaveAsRequest("mask.msk").filter_index, 14);
  EXPECT_EQ(SaveAsRequest("shot.png").filter_index, 12);
}

TEST(SaveNames, AChangeOfTypeRewritesTheExtension) {
  struct Case {
    const char* name;
    const char* type;
    const char* shown;
  };
  // The cut is made at the first dot of the file name, so my.old.movie becomes my.msk. Dots in
  // folder names do not count: /home/a.b stays whole.
  const Case cases[] = {
      {"Untitled.avi", "MosaroPro FLIC (.flc)", "Untitled.flc"},
      {"clip", "Windows BMP (.bmp)", "clip.bmp"},
      {"my.old.movie", "Mask File (.msk)", "my.msk"},
      {"/home/a.b/clip.avi", "GIF (.gif)", "/home/a.b/clip.gif"},
  };
  for (const Case& c : cases) EXPECT_EQ(RewriteExtensionForType(c.name, c.type), c.shown) << c.name;
  const FileDialogRequest request = SaveAsRequest("Untitled");
  ASSERT_TRUE(request.on_type_change);
  EXPECT_EQ(request.on_type_change("Untitled.avi", 2), "Untitled.fli");
  // An index outside the filter list leaves the name as it was.
  EXPECT_EQ(request.on_type_change("Untitled.avi", 99), "Untitled.avi");
}

TEST(SaveNames, TheWriterFollowsTheExtension) {
  struct Case {
    const char* name;
    bool allow_macro;
    SaveWriter writer;
  };
  // A picture name whose stem ends in a digit starts a series: 9.tif and clip2.tiff do, clip.jpeg
  // does not. With macros disallowed, .omm falls through to the document writer.
  const Case cases[] = {
      {"rec.omm", true, SaveWriter::kMacro},         {"rec.omm", false, SaveWriter::kDocument},
      {"x.", true, SaveWriter::kDocument},           {"clip01.bmp", true, SaveWriter::kStillSeries},
      {"clip.bmp", true, SaveWriter::kStillFrame},   {"CLIP.JPG", true, SaveWriter::kStillFrame},
      {"clip.jpeg", true, SaveWriter::kStillFrame},  {"clip2.tiff", true, SaveWriter::kStillSeries},    {"mask.msk", true, SaveWriter::kDocument},
      {"x.flc", true, SaveWriter::kDocument},        {"9.tif", true, SaveWriter::kStillSeries},
      {"shot.png", true, SaveWriter::kStillFrame},   {"shot7.png", true, SaveWriter::kStillSeries},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseSaveWriter(c.name, LowerExtension(c.name), c.allow_macro), c.writer) << c.name;
  // A movie of several frames saved as a GIF is written whole (an animation); a numbered name stays a series.
  EXPECT_EQ(ChooseSaveWriter("anim.gif", ".gif", true, true), SaveWriter::kDocument);
  EXPECT_EQ(ChooseSaveWriter("anim.gif", ".gif", true, false), SaveWriter::kStillFrame);
  EXPECT_EQ(ChooseSaveWriter("anim01.gif", ".gif", true, true), SaveWriter::kStillSeries);
  // The several-frames flag changes the result for GIF only; a BMP without a number still gets one
  // frame.
  EXPECT_EQ(ChooseSaveWriter("anim.bmp", ".bmp", true, true), SaveWriter::kStillFrame);
}

TEST(SaveNames, SaveAsWritesTheTypeTypedOrElseTheTypeChosen) {
  constexpr int kAvi = 0, kBmp = 4, kPng = 12, kMask = 14;
  struct Case {
    const char* typed;
    int chosen;
    const char* target;
  };
  // A known typed extension is kept whatever type is chosen. An unknown one stays and the chosen
  // one is added after it, so x.mp4 becomes x.mp4.avi, unlike the rewrite on a change of type. A
  // trailing dot is not doubled, and index 99 falls back to AVI.
  const Case cases[] = {
      {"/m/frame30.png", kBmp, "/m/frame30.png"},     {"/m/frame30", kBmp, "/m/frame30.bmp"},
      {"/m/frame30.xyz", kBmp, "/m/frame30.xyz.bmp"}, {"/m/clip.FLC", kBmp, "/m/clip.FLC"},
      {"/m/a.b/clip", kPng, "/m/a.b/clip.png"},       {"/m/clip.", kAvi, "/m/clip.avi"},
      {"/m/photo.jpeg", kPng, "/m/photo.jpeg"},       {"/m/old.cel", kAvi, "/m/old.cel"},
      {"/m/mask.msk", kAvi, "/m/mask.msk"},           {"/m/rec.omm", kAvi, "/m/rec.omm"},
      {"/m/x.mp4", kAvi, "/m/x.mp4.avi"},             {"/m/clip", kMask, "/m/clip.msk"},
      {"/m/clip", 99, "/m/clip.avi"},
  };
  for (const Case& c : cases) EXPECT_EQ(SaveAsTarget(c.typed, c.chosen), c.target) << c.typed;
  EXPECT_TRUE(IsKnownSaveExtension(".PNG"));
  EXPECT_FALSE(IsKnownSaveExtension("."));
  EXPECT_FALSE(IsKnownSaveExtension(".xyz"));
  EXPECT_TRUE(WritesUnderItsName("/m/clip.gif"));
  // The dot belongs to the folder, so this name has no extension and passes; a bare dot at the end
  // of the name does not.
  EXPECT_TRUE(WritesUnderItsName("/m.x/clip"));
  EXPECT_FALSE(WritesUnderItsName("/m/clip.mp4"));
  EXPECT_FALSE(WritesUnderItsName("/m/clip."));
  ASSERT_TRUE(SaveAsRequest("Untitled").on_accept);
  EXPECT_EQ(SaveAsRequest("Untitled").on_accept("/m/frame30", kBmp), "/m/frame30.bmp");
}

TEST(SaveNames, WhoTakesTheNewName) {
  struct Case {
    const char* path;
    const char* name;
    bool adopt;
  };
  // An unnamed document takes the name, and an unchanged path has nothing to take. Otherwise the
  // type decides: the same type or an AVI is adopted, while a.avi saved as x.flc is a copy. Paths
  // that differ only in case count as different.
  const Case cases[] = {
      {"", "t.avi", true},          {"/m/a.avi", "/m/y.avi", true},  {"/m/a.avi", "/m/a.avi", false},
      {"/m/a.avi", "/m/A.avi", true}, {"/m/a.avi", "/m/x.flc", false}, {"/m/a.flc", "/m/b.flc", true},
      {"/m/a.flc", "/m/b.AVI", true},
  };
  for (const Case& c : cases) EXPECT_EQ(SaveAdoptsName(c.path, c.name, LowerExtension(c.name)), c.adopt) << c.name;
}

}  // namespace
}  // namespace mosaro
