// File > Save As to FLIC and picture types: the warning about what the type
// cannot hold, the "256 Color Output" dialog with its progress window, the
// still-picture reminders, a GIF animation; File > Open reopens each file
// with its frames.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <algorithm>
#include <filesystem>

#include "app/movie_doc.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/pict.h"
#include "files/movie_file_layer.h"
#include "platform/picture/picture.h"
#include "platform/ui/dialog_builder.h"
#include "tests/journeys/journey.h"

namespace mosaro::test {
namespace {

constexpr CommandId kFileSaveAs = 57604;
constexpr std::int32_t kW = 40, kH = 30;
constexpr int kFrames = 10;

// Frame i: the left half one colour, the right half another; alpha 128.
QColor Left(int i) { return QColor(20 * i, 100, 50); }
QColor Right(int i) { return QColor(200, 10 * i, 90); }

std::string WriteMovie(const std::string& path) {
  ComPtr<IMovieLayer> movie;
  ThrowIfFailed(CreateMovieFile("AVIVideo", 0x1020, kW, kH, 0.1, 0, 0, 0, 255, kFrames, movie.Out()));
  for (int i = 0; i < kFrames; ++i) {
    ComPtr<IPict> picture;
    ThrowIfFailed(CreatePicture(kPictKindColor, kW, kH, picture.Out()));
    ComPtr<IPictAccess> access;
    ThrowIfFailed(picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out()));
    for (const auto& [x, c] : {std::pair{0, Left(i)}, std::pair{kW / 2, Right(i)}}) {
      ThrowIfFailed(access->FillRect(x, 0, kW / 2, kH, static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                                     static_cast<std::uint8_t>(c.blue()), 128));
    }
    access.Release();
    ThrowIfFailed(movie->ReplaceFrame(kChannelImage | kChannelAlpha, i * 0.1, picture.get()));
  }
  ThrowIfFailed(QueryAs<IMovieFile>(movie.get())->SaveAs(path, 0, kChannelImage | kChannelAlpha, nullptr));
  return path;
}

void Press(QDialog& dialog, int id) {
  if (auto* button = qobject_cast<QAbstractButton*>(ui::FindControl(&dialog, id))) button->click();
}

class SaveFormats : public Journey {
 protected:
  // Save As through the menu, the file dialog answering the name.
  bool SaveAs(const std::string& name) {
    Boxes().file_answers.push_back(FileDialogAnswer{Files() / name, 0});
    const bool picked = PickMenuItem(kFileSaveAs);
    Settle();
    return picked;
  }
  // File > Open of a file without alpha: the Key Color dialog comes and keys nothing.
  CMovieDoc* Reopen(const std::string& name) {
    AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
    CMovieDoc* document = OpenThroughFileMenu(Files() / name);
    EXPECT_TRUE(DialogWasAnswered()) << name;
    return document;
  }
  void ExpectFrames(int count) {
    IEditEngine* engine = ActiveDocument()->GetEngine();
    ASSERT_EQ(engine->TimeToFrame(engine->GetMovieLength()), count);
    for (int i = 0; i < count; ++i) {
      const QImage frame = FrameOf(i);
      EXPECT_EQ(frame.pixelColor(3, 3).rgb(), Left(i).rgb()) << i;
      EXPECT_EQ(frame.pixelColor(kW - 3, kH - 3).rgb(), Right(i).rgb()) << i;
    }
  }
};

TEST_F(SaveFormats, AMovieWithAlphaSavedAsFlcGifAndASeriesReopens) {
  const std::string source = WriteMovie(Files() / "source.avi");
  CMovieDoc* document = OpenThroughFileMenu(source);
  ASSERT_NE(document, nullptr);

  // FLC: the alpha is lost (the warning says so), the colours are reduced.
  std::string reduction;
  AnswerNextDialog([&reduction](QDialog& dialog) {
    reduction = dialog.windowTitle().toStdString();
    Press(dialog, 1);
  });
  ASSERT_TRUE(SaveAs("x.flc"));
  EXPECT_EQ(reduction, "256 Color Output");
  ASSERT_EQ(Boxes().shown.size(), 1u);
  EXPECT_NE(Boxes().shown[0].text.find("The following data will not be saved:\n    Alpha Channel\n"), std::string::npos);
  const auto& progress = Boxes().progress_texts;
  EXPECT_NE(std::find(progress.begin(), progress.end(), "Computing Color Map..."), progress.end());
  const std::vector<QImage> decoded = FramesOfFile(Files() / "x.flc", kW, kH);
  ASSERT_EQ(decoded.size(), static_cast<std::size_t>(kFrames));
  for (int i = 0; i < kFrames; ++i) EXPECT_EQ(decoded[static_cast<std::size_t>(i)].pixelColor(3, 3).rgb(), Left(i).rgb()) << i;
  EXPECT_EQ(document->PathName(), source);  // another type: a copy

  // GIF: the whole movie as an animation (no reminder of a single frame), after the reduction.
  reduction.clear();
  AnswerNextDialog([&reduction](QDialog& dialog) {
    reduction = dialog.windowTitle().toStdString();
    Press(dialog, 1);
  });
  ASSERT_TRUE(SaveAs("x.gif"));
  EXPECT_EQ(reduction, "256 Color Output");
  EXPECT_TRUE(std::filesystem::exists(Files() / "x.gif"));
  EXPECT_EQ(FramesOfFile(Files() / "x.gif", kW, kH).size(), static_cast<std::size_t>(kFrames));

  // A numbered name: the series reminder's "Save Movie"; 24 bits need no reduction.
  AnswerNextDialog([](QDialog& reminder) { Press(reminder, 1); });
  ASSERT_TRUE(SaveAs("clip01.bmp"));
  for (int i = 1; i <= kFrames; ++i) {
    EXPECT_TRUE(std::filesystem::exists(Files() / ((i < 10 ? "clip0" : "clip") + std::to_string(i) + ".bmp"))) << i;
  }
  EXPECT_FALSE(std::filesystem::exists(Files() / "clip11.bmp"));

  // Cancel in the colour dialog writes nothing.
  AnswerNextDialog([](QDialog& dialog) { Press(dialog, 2); });
  ASSERT_TRUE(SaveAs("never.flc"));
  EXPECT_FALSE(std::filesystem::exists(Files() / "never.flc"));

  ASSERT_NE(Reopen("x.flc"), nullptr);
  ExpectFrames(kFrames);
  ASSERT_NE(Reopen("x.gif"), nullptr);
  ExpectFrames(kFrames);
  ASSERT_NE(Reopen("clip01.bmp"), nullptr);
  ExpectFrames(kFrames);

  // A FLIC cut short opens nothing and says why.
  std::filesystem::copy_file(Files() / "x.flc", Files() / "cut.flc");
  std::filesystem::resize_file(Files() / "cut.flc", 300);
  const std::size_t documents = App().GetOpenDocuments().size();
  const std::size_t boxes = Boxes().shown.size();
  EXPECT_EQ(OpenThroughFileMenu(Files() / "cut.flc"), nullptr);
  EXPECT_EQ(App().GetOpenDocuments().size(), documents);
  ASSERT_GT(Boxes().shown.size(), boxes);
  EXPECT_NE(Boxes().shown.back().text.find("damaged"), std::string::npos) << Boxes().shown.back().text;
}

TEST_F(SaveFormats, AFliOfAnotherSizeIsRefused) {
  CMovieDoc* document = OpenThroughFileMenu(WriteMovie(Files() / "small.avi"));
  ASSERT_NE(document, nullptr);
  ASSERT_TRUE(SaveAs("x.fli"));
  ASSERT_FALSE(Boxes().shown.empty());
  EXPECT_EQ(Boxes().shown.back().text.rfind("FLI files must be 320 x 200 pixels.", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(Files() / "x.fli"));
}

// Save As with a still type and a numbered name asks whether to save the
// movie or its frame; the question shows whole, and Save Frame writes the
// one frame.
TEST_F(SaveFormats, TheSaveFrameReminderShowsItsWholeQuestion) {
  ASSERT_NE(OpenTestPattern("clip.avi", "64x48", 3), nullptr);
  std::string question, misfit;
  AnswerNextDialog([&](QDialog& reminder) {
    for (QLabel* label : reminder.findChildren<QLabel*>()) {
      if (label->text().size() < 40) continue;
      question = label->text().toStdString();
      const QRect room = label->contentsRect();
      const int flags = static_cast<int>(label->alignment() & Qt::AlignHorizontal_Mask) |
                        (label->wordWrap() ? Qt::TextWordWrap : 0);
      const QSize need = label->fontMetrics().boundingRect(QRect(0, 0, room.width(), 1 << 20), flags, label->text()).size();
      if (need.width() > room.width() || need.height() > room.height())
        misfit = std::to_string(need.width()) + "x" + std::to_string(need.height()) + " in " +
                 std::to_string(room.width()) + "x" + std::to_string(room.height());
    }
    Press(reminder, 24);
  });
  ASSERT_TRUE(SaveAs("still01.bmp"));
  ASSERT_TRUE(DialogWasAnswered());
  EXPECT_EQ(question.substr(0, 34), "Choosing a still image file type a");
  EXPECT_EQ(misfit, "");
  EXPECT_TRUE(std::filesystem::exists(Files() / "still01.bmp"));
  EXPECT_FALSE(std::filesystem::exists(Files() / "still02.bmp"));
}

}  // namespace
}  // namespace mosaro::test
