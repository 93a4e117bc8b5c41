#pragma once
// The "Edit Text" dialog (template 146): the story of a text object typed and
// styled in an edit window (control 1246, a rich-text edit mapped to the
// story), under a tool bar of cut, copy, paste, undo, redo, the face list
// (1237), the size list (1238, 6 to 128), bold (1239), italic (1240) and two
// spacing buttons (1316 decrease, 1317 increase by 0.1; a spacing below 0.1
// becomes 0). Bold and italic show the mixed state for a selection that
// mixes them; a press makes all of it bold (or plain when all of it is bold).
// The buttons act on the selection, or on what is typed next.
//
// The dialog works on a settings table: "text" (when present) is the story
// it starts with, "textFace", "textSize" and the layout keys its defaults
// (text_setup.h), "textWidth" its line width. OK stores the story as "text",
// the face and size chosen in the lists as "textFace" and "textSize", and the
// last style in the profile's "Dialog Variables"; a story of more than 65,535
// stored bytes is refused with a message and the dialog stays. Cancel leaves
// the table as it was. A damaged "text" is reported and the dialog starts
// empty.

#include <QPoint>
#include <cstdint>
#include <string>

#include "dialogs/modal_dialog_base.h"
#include "platform/text/story.h"

class QCheckBox;
class QComboBox;
class QTextDocument;
class QTextEdit;
class QToolBar;
class QToolButton;

namespace mosaro {
class ISettingsTable;
class Profile;
}  // namespace mosaro

namespace mosaro::dialogs {

inline constexpr int kEditTextControl = 1246;
inline constexpr int kFaceListId = 1237, kSizeListId = 1238, kBoldId = 1239, kItalicId = 1240;
inline constexpr int kCutId = 1241, kCopyId = 1242, kPasteId = 1243, kUndoId = 1244, kRedoId = 1245;
inline constexpr int kSpacingDownId = 1316, kSpacingUpId = 1317;
inline constexpr int kSmallestListSize = 6, kLargestListSize = 128;

// Registers the edit window's class "ZQetEdit" (a plain-pasting rich-text
// edit) for the dialog templates; part of RegisterDialogControls.
void RegisterStoryEditControl();

// The story of a document as the dialog maps it: each character's face, size
// and spacing kept exactly (and shown as the nearest the edit can).
Story StoryOfDocument(const QTextDocument& document, const TextStyle& fallback);
void SetDocumentStory(QTextDocument& document, const Story& story);

class EditTextDialog : public ModalDialogBase {
  Q_OBJECT

 public:
  EditTextDialog(Profile& profile, ISettingsTable* settings, QWidget* parent = nullptr);

  QTextEdit* Editor() const { return editor_; }
  // 0 off, 1 on, 2 mixed.
  int BoldState() const { return bold_state_; }
  int ItalicState() const { return italic_state_; }
  int FaceIndex() const { return face_index_; }
  int SizeIndex() const { return size_index_; }
  // The story as the edit now holds it.
  Story CurrentStory() const;

  // The tool bar's commands (also reached through its buttons).
  void Bold();
  void Italic();
  void ChooseFace(int index);
  // The size list's entry of that text; a text not in the list does nothing.
  void ChooseSizeText(const std::string& text);
  void ChangeSpacing(bool increase);

 protected:
  void OnInitDialog() override;
  void OnOK() override;
  void done(int result) override;

 private:
  void BuildToolBar();
  void UpdateToolBar();
  // The selection as story byte offsets.
  void SelectionRange(std::size_t* begin, std::size_t* end) const;

  Profile& profile_;
  ISettingsTable* settings_;
  TextStyle default_style_;
  QToolBar* bar_ = nullptr;
  QTextEdit* editor_ = nullptr;
  QComboBox* faces_ = nullptr;
  QComboBox* sizes_ = nullptr;
  QCheckBox* bold_ = nullptr;
  QCheckBox* italic_ = nullptr;
  bool updating_ = false;
  int bold_state_ = 0, italic_state_ = 0, face_index_ = -1, size_index_ = -1;
};

// Runs the dialog on the table; true on OK.
bool RunEditTextDialog(Profile& profile, ISettingsTable* settings);

}  // namespace mosaro::dialogs
