#include "app/save_names.h"

#include <gtest/gtest.h>

namespace mosaro {
namespace {

TEST(SaveNames, FilterPatternsOfTheTemplates) {
  EXPECT_EQ(GetFilterPattern(kStillPictureFilter), "*.bmp,*.dib,*.rle,*.jpg,*.tif,*.tga,*.pcx,*.gif");
  EXPECT_EQ(GetFilterPattern(kAviFilter), "*.avi");
  EXPECT_EQ(GetFilterPattern(kMacroFilter), "*.omm");
  EXPECT_EQ(GetFilterPattern(kMaskFilter), "*.msk");
  EXPECT_EQ(FilterPatternOf("no brackets"), "");
  EXPECT_EQ(FilterPatternOf("open (only"), "");
}

TEST(SaveNames, ExtensionsMatchWholeEntriesWithoutCase) {
  const std::string stills = GetFilterPattern(kStillPictureFilter);
  struct Case {
    const char* ext;
    const char* pattern;
    bool match;
  };
  const Case cases[] = {
      {".bmp", stills.c_str(), true}, {".GIF", stills.c_str(), true}, {".bm", stills.c_str(), false},
      {".", "*.omm", false},          {".o", "*.omm", false},         {".omm", "*.omm", true},
      {"", "*.omm", false},           {".avi", "*.avi;*.fli", true},  {".fli", "*.avi;*.fli", true},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtensionMatchesPattern(c.ext, c.pattern), c.match) << c.ext;
  EXPECT_EQ(LowerExtension("My.Movie.AVI"), ".avi");
  EXPECT_EQ(LowerExtension("x."), ".");
  EXPECT_EQ(LowerExtension("none"), "");
}

TEST(SaveNames, ANeverSavedMovieIsOfferedUnderItsShortTitle) {
  struct Case {
    const char* title;
    const char* offered;
  };
  const Case cases[] = {
      {"Untitled", "Untitled.avi"}, {"my movie#2", "my.avi"}, {"Cropped12", "Cropped1.avi"},
      {"a;b", "a.avi"},             {"x.flc", "x.flc"},
  };
  for (const Case& c : cases) {
    const FileDialogRequest request = SaveAsRequest(TitleSaveName(c.title, ""));
    EXPECT_EQ(request.initial_path, c.offered) << c.title;
  }
  const FileDialogRequest untitled = SaveAsRequest("Untitled");
  ASSERT_EQ(untitled.filters.size(), 15u);
  EXPECT_EQ(untitled.filters[0], std::make_pair(std::string("Windows AVI (.avi)"), std::string("*.avi")));
  EXPECT_EQ(untitled.filters[13].second, "*.msk");
  EXPECT_EQ(untitled.filters[14], std::make_pair(std::string("Macro (.omm)"), std::string("*.omm")));
  EXPECT_EQ(untitled.filter_index, 0);
  EXPECT_EQ(untitled.title, "File Save As");
  EXPECT_EQ(SaveAsRequest("clip.flc").filter_index, 1);
  EXPECT_EQ(SaveAsRequest("mask.msk").filter_index, 13);
}

TEST(SaveNames, AChangeOfTypeRewritesTheExtension) {
  struct Case {
    const char* name;
    const char* type;
    const char* shown;
  };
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
  EXPECT_EQ(request.on_type_change("Untitled.avi", 99), "Untitled.avi");
}

TEST(SaveNames, TheWriterFollowsTheExtension) {
  struct Case {
    const char* name;
    bool allow_macro;
    SaveWriter writer;
  };
  const Case cases[] = {
      {"rec.omm", true, SaveWriter::kMacro},         {"rec.omm", false, SaveWriter::kDocument},
      {"x.", true, SaveWriter::kDocument},           {"clip01.bmp", true, SaveWriter::kStillSeries},
      {"clip.bmp", true, SaveWriter::kStillFrame},   {"CLIP.JPG", true, SaveWriter::kStillFrame},
      {"clip.jpeg", true, SaveWriter::kDocument},    {"mask.msk", true, SaveWriter::kDocument},
      {"x.flc", true, SaveWriter::kDocument},        {"9.tif", true, SaveWriter::kStillSeries},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseSaveWriter(c.name, LowerExtension(c.name), c.allow_macro), c.writer) << c.name;
}

TEST(SaveNames, WhoTakesTheNewName) {
  struct Case {
    const char* path;
    const char* name;
    bool adopt;
  };
  const Case cases[] = {
      {"", "t.avi", true},          {"/m/a.avi", "/m/y.avi", true},  {"/m/a.avi", "/m/a.avi", false},
      {"/m/a.avi", "/m/A.avi", true}, {"/m/a.avi", "/m/x.flc", false}, {"/m/a.flc", "/m/b.flc", true},
      {"/m/a.flc", "/m/b.AVI", true},
  };
  for (const Case& c : cases) EXPECT_EQ(SaveAdoptsName(c.path, c.name, LowerExtension(c.name)), c.adopt) << c.name;
}

}  // namespace
}  // namespace mosaro
