// A brush grown and the growth undone and redone: the library, the brush tip
// and the profile follow each step.

#include <QDialog>

#include "actions/action_executor.h"
#include "actions/setting_commands.h"
#include "app/movie_doc.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "model/brush_library.h"
#include "model/brush_records.h"
#include "shapers/brush_tip_picture.h"
#include "tests/journeys/journey.h"

namespace mosaro::test {
namespace {

// Grows brush 3 from size 32 to 33 through a brush change that carries the whole set before and
// after, then undoes and redoes it. After each step the same value is read from the library, the
// profile text and the brush tip picture, so a step that updates one and not the others fails.
class BrushLibraryJourney : public Journey {
 protected:
  // Falls back to the default brush's entry when the profile has no Brush3 yet, so the text taken
  // before the edit can still be compared with the text after Undo.
  std::string Brush3Text() {
    return App().GetProfile().GetString("Brushes", "Brush3", FormatBrushEntry(DefaultBrush(3)));
  }
};

TEST_F(BrushLibraryJourney, GrowBrushThreeUndoAndRedo) {
  AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
  ASSERT_NE(OpenThroughFileMenu(MakeFile(
                "clip.avi", "ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=15 -frames:v 3 -c:v mjpeg {}")),
            nullptr);
  CBrushLibrary& library = App().Brushes();
  // A copy, not a reference, so it keeps the old values while the library changes.
  const BrushRecord before = library.GetBrush(BrushSet::kBrushes, 3);
  const std::string before_text = Brush3Text();
  // With no tables passed, this selects brush 3 and leaves the set as it is.
  ASSERT_EQ(ChangeBrushes(App().GetHost(), false, 3, nullptr, nullptr), kActionDone);
  EXPECT_EQ(GetBrushTipPicture()->GetSize().width, 32) << "the tip paints with brush 3";

  // Grow it: snapshot, size + 1, snapshot, ChangeBrushes.
  CSettingsTablePtr old_set(library.BuildSetTable(BrushSet::kBrushes));
  BrushRecord grown = before;
  grown.first = static_cast<std::int16_t>(before.first + 1);
  // Built from the still unchanged library, so it differs from old_set in brush3Size alone.
  CSettingsTablePtr new_set(library.BuildSetTable(BrushSet::kBrushes));
  new_set->SetValueAndRelease("brush3Size", CreateShortValue(grown.first), nullptr);
  ASSERT_EQ(ChangeBrushes(App().GetHost(), false, 3, old_set.get(), new_set.get()), kActionDone);
  EXPECT_EQ(library.GetBrush(BrushSet::kBrushes, 3).first, 33);
  EXPECT_EQ(GetBrushTipPicture()->GetSize().width, 33);
  const std::string grown_text = Brush3Text();
  EXPECT_NE(grown_text, before_text);
  EXPECT_EQ(grown_text.substr(0, 11), "2,Large, 33");
  // Loads the profile again from its path, which shows the entry has reached the file.
  EXPECT_EQ(Profile::Load(App().ProfilePath()).GetString("Brushes", "Brush3"), grown_text) << "saved at once";

  ASSERT_EQ(App().Executor().Undo(), kActionDone);
  EXPECT_EQ(library.GetBrush(BrushSet::kBrushes, 3).first, before.first);
  EXPECT_EQ(library.GetBrush(BrushSet::kBrushes, 3).profile, before.profile);
  EXPECT_EQ(Brush3Text(), before_text);
  EXPECT_EQ(GetBrushTipPicture()->GetSize().width, 32);

  ASSERT_EQ(App().Executor().Redo(), kActionDone);
  EXPECT_EQ(library.GetBrush(BrushSet::kBrushes, 3).first, 33);
  EXPECT_EQ(Brush3Text(), grown_text);
  EXPECT_EQ(GetBrushTipPicture()->GetSize().width, 33);
}

}  // namespace
}  // namespace mosaro::test
