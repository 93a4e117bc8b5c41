/*
 * Checks what a save does for different file names: which handler and depth the extension picks,
 * when colours are reduced, when lost channels are warned of, and when the save is refused or
 * cancelled. The fixture installs a scripted message box and a scripted colour chooser, so saves
 * run unattended and tests can read what was asked. Saves go through SaveAs, and the result is
 * read back as a raw store or reopened as a movie. Refused saves are also checked for leaving the
 * disk as it was.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/interfaces/pict.h"
#include "files/color_output.h"
#include "files/file_handler_lookup.h"
#include "files/movie_file_layer.h"
#include "files/movie_save.h"
#include "movie_test_support.h"
#include "platform/dib/dib.h"
#include "platform/movie/file_handlers.h"
#include "platform/movie/dib_format.h"
#include "platform/profile/profile.h"
#include "tests/support/scripted_ui.h"

namespace mosaro {
namespace {

using test::FileOf;

// Answers the colour reduction as scripted and counts the questions.
class ScriptedChooser final : public ColorOutputChooser {
 public:
  bool Choose(ColorOutputChoice* choice) override {
    // Counted before the answer is given, so a question that ends in a cancel counts too.
    ++asked;
    *choice = answer;
    // The answer is filled in either way; false alone tells the save to stop.
    return !cancel;
  }
  ColorOutputChoice answer;
  bool cancel = false;
  int asked = 0;
};

class MovieSaveTest : public ::testing::Test {
 protected:
  // Each test has a config folder of its own: tests run at once in other
  // processes would otherwise read or remove each other's omclip.ini.
  MovieSaveTest() : scoped_ui_(&ui), previous_(SetColorOutputChooser(&chooser)) {
    // Copied into a string because the later setenv may invalidate the pointer that getenv
    // returned.
    if (const char* dir = std::getenv("MOSARO_CONFIG_DIR")) previous_config_ = dir;
    setenv("MOSARO_CONFIG_DIR", config_.Path().c_str(), 1);
  }
  ~MovieSaveTest() override {
    // The body of the destructor runs before the members go, so the chooser is taken out of use
    // while it still exists.
    SetColorOutputChooser(previous_);
    if (previous_config_) {
      setenv("MOSARO_CONFIG_DIR", previous_config_->c_str(), 1);
    } else {
      unsetenv("MOSARO_CONFIG_DIR");
    }
  }

  // A 24-bit movie of 8 x 6 frames with alpha, each frame a pattern.
  CMovieLayerPtr Movie(int frames, std::int32_t w = 8, std::int32_t h = 6) {
    CMovieLayerPtr layer = test::NewMovie(w, h, 0.1, frames);
    for (int f = 0; f < frames; ++f) {
      // EXPECT is used since ASSERT returns without a value, which does not compile in a function
      // that returns a layer.
      EXPECT_EQ(layer->ReplaceFrame(kChannelImage | kChannelAlpha, f * 0.1, test::PatternPicture(kPictKindColor, w, h, f)), S_OK);
    }
    return layer;
  }
  // With no flags the movie moves to the new file and loss warnings are shown. Tests pass
  // kSaveCopy or kSaveNoLossWarning to change either.
  HRESULT Save(IMovieLayer* layer, const std::string& path, std::uint32_t flags = 0) {
    return FileOf(layer)->SaveAs(path, flags, kAllChannels, nullptr);
  }
  static movie::MovieStore Read(const std::string& path) { return movie::ReadMovieFile(path); }
  // Takes the depth from the first stream, so the store must have one with a bitmap format.
  static int BitCount(const movie::MovieStore& store) { return movie::ParseBitmapHeader(*store.Stream(0).format)->bit_count; }
  // Each call replaces the whole file, leaving a single entry. The stream is a temporary that
  // closes at the end of the statement, so a lookup right after it sees the text.
  void WriteOmclip(const std::string& text) {
    std::filesystem::create_directories(ConfigDirectory());
    std::ofstream(ConfigDirectory() / "omclip.ini") << "[Extensions]\n" << text << "\n";
  }

  test::ScriptedUi ui;
  ScriptedChooser chooser;
  test::TempDir dir;

 private:
  // Declared after ui, so it is destroyed first and does not outlive the object it points to.
  ScopedUi scoped_ui_;
  ColorOutputChooser* previous_;
  test::TempDir config_;
  // Empty when the variable was not set, in which case the destructor removes it instead of
  // leaving an empty value behind.
  std::optional<std::string> previous_config_;
};

TEST_F(MovieSaveTest, HandlersAndDepthsByExtension) {
  struct Case {
    const char* path;
    const char* handler;  // "" for none
    int depth;
  } cases[] = {
      {"/m/a.FLI", "AFLI", 8}, {"/m/a.flc", "AFLC", 8}, {"a.cel", "DIB ", 8},  {"a.tga", "DIB ", 24},
      {"a.gif", "DIB ", 8},    {"a.rle", "MRLE", 8},    {"a.Bmp", "DIB ", 24}, {"a.avi", "", 0},
      {"/m.x/noext", "", 0},   {"c:name", "", 0},       {"a.xyz", "", 0},
  };
  // Case does not matter, and a dot in a folder name does not make an extension, as "/m.x/noext"
  // shows. Unknown extensions and avi give no handler and depth 0, which means nothing to reduce.
  for (const Case& c : cases) {
    const HandlerLookup found = LookupFileHandler(c.path);
    EXPECT_EQ(found.handler, *c.handler ? MakeFourCC(c.handler) : 0u) << c.path;
    EXPECT_EQ(found.bit_depth, c.depth) << c.path;
  }
  EXPECT_EQ(FindExtension("/a.b/c"), std::nullopt);
  // Only the part after the last dot counts.
  EXPECT_EQ(FindExtension("/a/c.d.flc"), "flc");
}

TEST_F(MovieSaveTest, OmclipNamesHandlersAndDepths) {
  struct Case {
    const char* value;
    int depth;
  } cases[] = {{"ABCD", 0}, {"ABCD 8", 8}, {"ABCD  -8", 0}, {"ABCD 33", 0}, {"ABCD 32", 32}, {"ABCDx", 0}};
  // The first four characters are the handler, even in "ABCDx". A depth is taken from 8 or 32,
  // while -8 and 33 fall back to 0. The entry also takes precedence over the built-in handler for
  // gif, and its lower-case key matches ".GIF".
  for (const Case& c : cases) {
    WriteOmclip(std::string("gif=") + c.value);
    const HandlerLookup found = LookupFileHandler("/m/x.GIF");
    EXPECT_EQ(found.handler, MakeFourCC("ABCD")) << c.value;
    EXPECT_EQ(found.bit_depth, c.depth) << c.value;
  }
  // A handler code with no depth asks for no reduction; the GIF writer then refuses 24-bit frames.
  WriteOmclip("gif=ABCD");
  CMovieLayerPtr layer = Movie(1);
  EXPECT_TRUE(Failed(Save(layer, dir / "x.gif", kSaveNoLossWarning)));
  EXPECT_EQ(chooser.asked, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "x.gif"));
}

TEST_F(MovieSaveTest, FliOfAnotherSizeIsRefusedAndNothingWritten) {
  CMovieLayerPtr layer = Movie(2, 320, 240);
  EXPECT_EQ(Save(layer, dir / "big.FLI"), kSaveCancelled);
  ASSERT_EQ(ui.shown.size(), 1u);
  // A search from the back limited to position 0 tests that the message begins with this text.
  EXPECT_EQ(ui.shown[0].text.rfind("FLI files must be 320 x 200 pixels.", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir / "big.FLI"));
  // 320 x 200 goes through.
  CMovieLayerPtr fits = Movie(2, 320, 200);
  EXPECT_EQ(Save(fits, dir / "fits.fli", kSaveNoLossWarning), S_OK);
  EXPECT_EQ(Read(dir / "fits.fli").SampleCount(0), 2u);
}

TEST_F(MovieSaveTest, EightBitMoviesGoToBmpUnreduced) {
  // An 8-bit movie: a palette picture written and opened.
  Dib picture = MakeDib(4, 2, 8);
  picture.Row(0)[1] = 200;
  const auto bytes = WriteBmpFile(picture);
  std::ofstream(dir / "in.bmp", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  CMovieLayerPtr layer;
  ASSERT_EQ(OpenMovieFile(dir / "in.bmp", "AVIVideo", kOpenModeDefault, kAllChannels, layer.Out()), S_OK);
  EXPECT_EQ(layer->GetParameter7(), 8);
  EXPECT_EQ(Save(layer, dir / "out.bmp"), S_OK);
  // The built-in depth for bmp is 24, and 8-bit frames are already below it, so there is nothing
  // to ask and the file keeps 8 bits.
  EXPECT_EQ(chooser.asked, 0);
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_EQ(BitCount(Read(dir / "out.bmp")), 8);
}

TEST_F(MovieSaveTest, TwentyFourBitsToGifAreReducedAndLoseTheirAlpha) {
  CMovieLayerPtr layer = Movie(1);
  chooser.answer.reduction_type = 1;
  EXPECT_EQ(Save(layer, dir / "x.gif"), S_OK);
  EXPECT_EQ(chooser.asked, 1);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_NE(ui.shown[0].text.find("\n    Alpha Channel\n"), std::string::npos);
  EXPECT_EQ(ui.shown[0].style, kMbOkCancel | kMbIconExclamation);
  // The GIF holds the image alone, at the reduced depth.
  const movie::MovieStore saved = Read(dir / "x.gif");
  EXPECT_EQ(saved.StreamCount(), 1);
  EXPECT_EQ(BitCount(saved), 8);
  // What the file cannot hold stays in the movie, which is now on the new file.
  EXPECT_EQ(layer->HasChannels(kChannelAlpha), 1);
  // The reduction applies to what is written: the movie in memory keeps its 24 bits and still
  // counts as saved.
  EXPECT_EQ(layer->GetParameter7(), 24);
  EXPECT_EQ(FileOf(layer)->IsModified(), 0);
  // The reduction kept the system colours around entries 10..245.
  const auto palette = movie::PaletteOf(*saved.Stream(0).format);
  EXPECT_EQ(palette[255], 0x00FFFFFFu);
  EXPECT_EQ(palette[1], 0x00800000u);
}

// The information channel of a movie without a selection holds nothing the
// user made: its loss is neither listed as the selection's nor warned of.
TEST_F(MovieSaveTest, LossWarningNamesNoSelectionTheMovieDoesNotHave) {
  CMovieLayerPtr layer = Movie(2);
  // Setting an entry creates the information channel by itself, without a selection channel.
  ASSERT_EQ(FileOf(layer)->SetInfoEntry(0, "SelectionExtents", "0 0 0 0"), S_OK);
  ASSERT_EQ(layer->HasChannels(kChannelInformation), 1);
  ASSERT_EQ(layer->HasChannels(kChannelSelection), 0);
  EXPECT_EQ(Save(layer, dir / "x.tga"), S_OK);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_NE(ui.shown[0].text.find("\n    Alpha Channel\n"), std::string::npos);
  EXPECT_EQ(ui.shown[0].text.find("Selection Channel"), std::string::npos) << ui.shown[0].text;
}

TEST_F(MovieSaveTest, LossWarningListsEachChannelOnce) {
  CMovieLayerPtr layer = Movie(2);
  ASSERT_EQ(FileOf(layer)->CreateChannels(kChannelSelection, 0, 0.2, 8, 6, 10, 1, 0, 0, 0, 0, 0), S_OK);
  ASSERT_EQ(FileOf(layer)->SetInfoEntry(0, "SelectionExtents", "0 0 1 1"), S_OK);
  ASSERT_EQ(layer->HasChannels(kChannelInformation), 1);
  EXPECT_EQ(Save(layer, dir / "x.tga"), S_OK);
  ASSERT_EQ(ui.shown.size(), 1u);
  const std::string& text = ui.shown[0].text;
  // Both searches meet only if the name occurs once. The selection and the information channel are
  // both lost here, and the second must not add another line.
  EXPECT_EQ(text.find("Selection Channel"), text.rfind("Selection Channel"));
  EXPECT_NE(text.find("\n    Alpha Channel\n    Selection Channel\n"), std::string::npos);
  EXPECT_EQ(text.find("Video Channel"), std::string::npos);
  // The warning can be asked away; with no extension every stream goes (as AVI).
  ui.shown.clear();
  EXPECT_EQ(Save(layer, dir / "y.tga", kSaveNoLossWarning), S_OK);
  EXPECT_EQ(Save(layer, dir / "noext"), S_OK);
  EXPECT_TRUE(ui.shown.empty());
  // Image, alpha, selection and information.
  EXPECT_EQ(Read(dir / "noext").StreamCount(), 4);
}

TEST_F(MovieSaveTest, CancelWritesNothing) {
  CMovieLayerPtr layer = Movie(3);
  // Saved as a copy, so the movie is not tied to the file that the cancelled saves below aim at.
  ASSERT_EQ(Save(layer, dir / "old.flc", kSaveNoLossWarning | kSaveCopy), S_OK);
  const auto old_size = std::filesystem::file_size(dir / "old.flc");
  ASSERT_EQ(layer->ReplaceFrame(kChannelImage, 0, test::PatternPicture(kPictKindColor, 8, 6, 9)), S_OK);
  // Cancelling the warning, then the colour choice.
  ui.Answer(kIdCancel);
  EXPECT_EQ(Save(layer, dir / "old.flc"), kSaveCancelled);
  // The one question came from the first save. Cancelling the loss warning ends the second save
  // before the colour choice comes up.
  EXPECT_EQ(chooser.asked, 1);
  chooser.cancel = true;
  EXPECT_EQ(Save(layer, dir / "old.flc"), kSaveCancelled);
  EXPECT_EQ(Save(layer, dir / "new01.gif"), kSaveCancelled);
  EXPECT_EQ(std::filesystem::file_size(dir / "old.flc"), old_size);
  EXPECT_FALSE(std::filesystem::exists(dir / "new01.gif"));
  // Counts the folder's entries: old.flc must be the only one, so a cancelled save may not leave a
  // temporary file either.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / ""), std::filesystem::directory_iterator()), 1);
  EXPECT_EQ(FileOf(layer)->IsModified(), 1);
}

TEST_F(MovieSaveTest, AnUnusablePaletteFileCancelsWithItsReason) {
  Dib sixteen = MakeDib(2, 2, 4);
  const auto bytes = WriteBmpFile(sixteen);
  std::ofstream(dir / "Pal16.BMP", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  CMovieLayerPtr layer = Movie(1);
  chooser.answer.reduction_type = 3;
  chooser.answer.palette_file = dir / "Pal16.BMP";
  // The file has 16 colours, as it is 4 bits deep. Starting at entry 10 leaves 16 - 10 = 6, too
  // few, while starting at 2 leaves 14.
  chooser.answer.map_start = 10;
  chooser.answer.map_count = 200;
  // With the loss warning turned off, the one message shown must be the one about the palette
  // file.
  EXPECT_EQ(Save(layer, dir / "x.pcx", kSaveNoLossWarning), kSaveCancelled);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_NE(ui.shown[0].text.find(dir / "Pal16.BMP"), std::string::npos);
  EXPECT_NE(ui.shown[0].text.find("6 colours"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "x.pcx"));
  // From entry 2 on, the file's 14 colours are enough.
  chooser.answer.map_start = 2;
  EXPECT_EQ(Save(layer, dir / "x.pcx", kSaveNoLossWarning), S_OK);
}

TEST_F(MovieSaveTest, AFileAnotherOpenMovieHoldsIsNotOverwritten) {
  CMovieLayerPtr first = Movie(2);
  ASSERT_EQ(Save(first, dir / "held.avi"), S_OK);
  const auto size = std::filesystem::file_size(dir / "held.avi");
  // Five frames against two, so an overwrite would change the file size compared below.
  CMovieLayerPtr second = Movie(5);
  EXPECT_EQ(Save(second, dir / "held.avi"), kSaveCancelled);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_NE(ui.shown[0].text.find("held.avi is open in another window"), std::string::npos);
  EXPECT_EQ(std::filesystem::file_size(dir / "held.avi"), size);
  // The movie that holds it saves onto it.
  EXPECT_EQ(Save(first, dir / "held.avi"), S_OK);
}

TEST_F(MovieSaveTest, FlcAndSeriesFromTwentyFourBitMovies) {
  CMovieLayerPtr layer = Movie(10);
  EXPECT_EQ(Save(layer, dir / "x.flc", kSaveCopy), S_OK);
  EXPECT_EQ(ui.shown.size(), 1u);  // alpha is lost
  EXPECT_EQ(chooser.asked, 1);
  const std::string decoded = test::RunTool("ffmpeg -v error -i '" + dir / "x.flc" + "' -f rawvideo -pix_fmt rgb24 -");
  // One frame is 8 * 6 * 3 = 144 bytes, so 1440 bytes prove that all ten frames can be decoded by
  // another program.
  EXPECT_EQ(decoded.size(), 10u * 8 * 6 * 3);
  CMovieLayerPtr reopened;
  ASSERT_EQ(OpenMovieFile(dir / "x.flc", "AVIVideo", kOpenModeDefault, kAllChannels, reopened.Out()), S_OK);
  EXPECT_EQ(reopened->GetFrameCount(), 10);
  EXPECT_EQ(reopened->GetWidth(), 8);
  // A copy leaves the movie where it was.
  EXPECT_EQ(FileOf(layer)->IsModified(), 1);
  // A numbered picture name writes one file per frame.
  EXPECT_EQ(Save(layer, dir / "clip01.bmp", kSaveNoLossWarning), S_OK);
  for (int i = 1; i <= 10; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "clip%02d.bmp", i);
    EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "clip11.bmp"));
  EXPECT_EQ(BitCount(Read(dir / "clip01.bmp")), 24);
  // Opening the first picture of the series brings in the others as further samples.
  EXPECT_EQ(Read(dir / "clip01.bmp").SampleCount(0), 10u);
}

}  // namespace
}  // namespace mosaro
