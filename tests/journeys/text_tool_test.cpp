// The text tool in the running editor: T picks it, a drag on the movie view
// spans the text area, the Edit Text dialog takes the story ("world" made
// bold through its tool bar) and OK makes one text object; typed on over a
// ten-frame segment, each frame shows one more character; Edit > Undo takes
// the object back (the type-on first). Escape during a drag and Cancel in the dialog leave no
// trace.

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include "actions/action.h"
#include "actions/setting_commands.h"
#include "actions/undo_history.h"
#include "app/movie_doc.h"
#include "core/interfaces/action.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/object_instance.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "dialogs/edit_text_dialog.h"
#include "dialogs/text_tool_dialog.h"
#include "views/main_frame.h"
#include "platform/text/story.h"
#include "platform/ui/dialog_builder.h"
#include "shapers/object_keys.h"
#include "tests/journeys/journey.h"
#include "views/frame_view.h"

namespace mosaro::test {
namespace {

constexpr CommandId kUndo = 30001;

class TextTool : public Journey {
 protected:
  CMovieDoc* OpenWhite(int frames) {
    const std::string path = MakeFile("white.avi", "ffmpeg -v error -f lavfi -i color=c=white:size=320x240:rate=10 -frames:v " +
                                                       std::to_string(frames) + " -c:v rawvideo -pix_fmt bgr24 {}");
    AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
    return OpenThroughFileMenu(path);
  }
  std::string CurrentTool() {
    CSettingValuePtr value(App().GetHost()->GetSettingValue("shaper"));
    return value && value->GetType() == SettingType::kString ? value->GetString() : "";
  }
  void Drag(QPoint from, QPoint to, bool escape_midway = false) {
    views::CFrameView* view = ActiveView();
    const QPoint a = view->ImageToClient(from), b = view->ImageToClient(to);
    QMouseEvent hover(QEvent::MouseMove, QPointF(a), view->mapToGlobal(QPointF(a)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(view, &hover);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, a);
    for (int i = 1; i <= 10; ++i) {
      QTest::mouseMove(view, a + (b - a) * i / 10);
      if (escape_midway && i == 5) QTest::keyClick(view, Qt::Key_Escape);
    }
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, b);
    Settle();
  }
  IAction* NewestAction() { return ActiveDocument()->GetInterface()->GetUndoHistory()->GetUndoGroupAction(); }
  // Columns of ink on a frame (the frames are white), grouped into runs
  // separated by clean columns: one run for each letter of the text here.
  static int InkRuns(const QImage& frame) {
    int runs = 0;
    bool inside = false;
    for (int x = 0; x < frame.width(); ++x) {
      bool ink = false;
      for (int y = 0; y < frame.height() && !ink; ++y) ink = frame.pixel(x, y) != qRgba(255, 255, 255, 255);
      if (ink && !inside) ++runs;
      inside = ink;
    }
    return runs;
  }
};

TEST_F(TextTool, ADraggedBoxTakesTheTypedStoryAsOneObjectTypedOnOverTheSegmentAndUndoTakesItBack) {
  ASSERT_NE(OpenWhite(10), nullptr);
  ASSERT_EQ(ChangeTimeMode(App().GetHost(), 1), kActionDone);
  ASSERT_EQ(ChangeSegment(ActiveDocument()->GetInterface(), 0.0, ActiveDocument()->GetEngine()->FrameToTime(9)),
            kActionDone);
  const QImage white = FrameOf(0);

  PressKey(Qt::Key_T);
  ASSERT_EQ(CurrentTool(), "Text");
  IAction* before = NewestAction();
  AnswerNextDialog([](QDialog& dialog) {
    auto* edit_text = qobject_cast<dialogs::EditTextDialog*>(&dialog);
    ASSERT_NE(edit_text, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Edit Text");
    QTextEdit* editor = edit_text->Editor();
    QTest::keyClicks(editor, "Hello world");
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(6);
    cursor.setPosition(11, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    auto* bold = dialog.findChild<QCheckBox*>(QString::number(dialogs::kBoldId));
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(bold->checkState(), Qt::Unchecked);
    bold->click();
    EXPECT_EQ(edit_text->BoldState(), 1);
    // "Hello " stays plain: the whole line mixes.
    cursor.setPosition(0);
    cursor.setPosition(11, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    EXPECT_EQ(bold->checkState(), Qt::PartiallyChecked);
    qobject_cast<QPushButton*>(ui::FindControl(&dialog, ui::kIdOkButton))->click();
  });
  Drag({60, 80}, {260, 160});
  ASSERT_TRUE(DialogWasAnswered());

  IAction* made = NewestAction();
  ASSERT_NE(made, before);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetId(), 2);
  ISettingsTable* parameters = made->GetParameters();
  EXPECT_EQ(ShortIn(parameters, "textWidth"), 200);
  EXPECT_EQ(ShortIn(parameters, "textHeight"), 80);
  ISettingValue* text = parameters->Lookup("text");
  ASSERT_NE(text, nullptr);
  Story story;
  ASSERT_TRUE(Story::Parse(text->GetBlob(), &story, nullptr));
  EXPECT_EQ(story.Text(), "Hello world");
  ASSERT_EQ(story.Runs().size(), 2u);
  EXPECT_EQ(story.Runs()[0].style.weight, 400);
  EXPECT_EQ(story.Runs()[1].style.weight, 700);
  EXPECT_EQ(story.Runs()[1].length, 5u);
  // Still text: every frame shows all of it, inside the box.
  const QImage still = FrameOf(9);
  EXPECT_EQ(InkRuns(FrameOf(0)), 10);
  EXPECT_EQ(InkRuns(still), 10);
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (x < 60 || x >= 260 || y < 80 || y >= 160) {
        ASSERT_EQ(still.pixel(x, y), white.pixel(x, y)) << x << "," << y;
      }
    }
  }

  // Tool: Text, Time Action, Type On: one settings change of the object.
  PressKey(Qt::Key_T, Qt::ControlModifier);
  auto* page = qobject_cast<dialogs::ToolPropertiesDialog*>(MainFrame().GetToolPropertiesWindow());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->windowTitle(), "Object: Text");
  page->ShowPage(dialogs::kTimeActionCategoryButton);
  auto* type_on = qobject_cast<QAbstractButton*>(ui::FindControl(page, dialogs::kEffectTypeOn));
  ASSERT_NE(type_on, nullptr);
  type_on->click();
  Settle();
  IAction* typed_on = NewestAction();
  ASSERT_NE(typed_on, made);
  EXPECT_EQ(typed_on->GetId(), 1);
  EXPECT_EQ(ShortIn(ActiveDocument()->GetEngine()->GetActiveObject()->GetSettings(), "textTypeOn"), 1);

  // Ten characters over ten frames: one more on each; the frames match
  // their goldens.
  std::vector<int> shown;
  for (int frame = 0; frame < 10; ++frame) {
    const QImage image = FrameOf(frame);
    shown.push_back(InkRuns(image));
    const std::string golden = std::string(MOSARO_TEST_DATA) + "/text_type_on_" + std::to_string(frame) + ".png";
    if (qEnvironmentVariableIsSet("MOSARO_WRITE_GOLDENS")) image.save(QString::fromStdString(golden));
    EXPECT_EQ(image, QImage(QString::fromStdString(golden)).convertToFormat(image.format())) << golden;
  }
  EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

  MainFrame().activateWindow();
  ASSERT_TRUE(PickMenuItem(kUndo));
  Settle();
  EXPECT_EQ(InkRuns(FrameOf(0)), 10) << "the type-on taken back";
  ASSERT_TRUE(PickMenuItem(kUndo));
  Settle();
  for (int frame : {0, 5, 9}) EXPECT_EQ(FrameOf(frame), white) << frame;
}

TEST_F(TextTool, EscapeDuringTheDragAndCancelInTheDialogLeaveNoUndoEntry) {
  ASSERT_NE(OpenWhite(1), nullptr);
  PressKey(Qt::Key_T);
  ASSERT_EQ(CurrentTool(), "Text");
  const QImage white = FrameOf(0);
  IAction* before = NewestAction();

  // (Had the dialog opened, nothing would answer it.)
  Drag({20, 20}, {200, 100}, true);
  EXPECT_EQ(NewestAction(), before);

  AnswerNextDialog([](QDialog& dialog) {
    auto* edit_text = qobject_cast<dialogs::EditTextDialog*>(&dialog);
    ASSERT_NE(edit_text, nullptr);
    QTest::keyClicks(edit_text->Editor(), "gone");
    qobject_cast<QPushButton*>(ui::FindControl(&dialog, ui::kIdCancelButton))->click();
  });
  Drag({20, 20}, {200, 100});
  EXPECT_TRUE(DialogWasAnswered());
  EXPECT_EQ(NewestAction(), before);
  EXPECT_EQ(FrameOf(0), white);

  // A replayed creation whose story is damaged is refused with a message.
  CSettingsTablePtr parameters(CreateSettingsTable());
  parameters->SetValueAndRelease("text", CreateBlobValue(std::vector<std::uint8_t>{'M', 'T', 'X', 'S', 1, 0}), nullptr);
  ComPtr<IAction> create(CreateAction(2, ActiveDocument()->GetInterface(), 0, parameters.get()));
  const std::size_t boxes = Boxes().shown.size();
  EXPECT_EQ(App().GetHost()->Execute(create.get()), kActionFailed);
  ASSERT_GT(Boxes().shown.size(), boxes);
  EXPECT_NE(Boxes().shown[boxes].text.find("damaged"), std::string::npos);
  EXPECT_EQ(ActiveDocument()->GetEngine()->GetActiveObject(), nullptr);
  EXPECT_EQ(NewestAction(), before);
}

}  // namespace
}  // namespace mosaro::test
