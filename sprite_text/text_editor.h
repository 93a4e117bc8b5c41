#pragma once
// The text tool: a rectangle dragged (or spanned by two clicks) on the movie
// view, Shift making it square and "rectangleCenterCreate" putting its centre
// on the press point; the Edit Text dialog then asks for the story, and OK
// creates the text object (action 2). The handles of the active text object
// resize it (action 1 with "points"), a press inside it or with Alt moves
// it, and a double-click or a right press while idle reopens the dialog on
// its story (action 1 with "text", "textFace" and "textSize"). Escape, a
// right press while busy and a cancelled dialog leave nothing behind.

#include <functional>

#include "shapers/editor.h"

namespace mosaro {

class ISettingsTable;

// The Edit Text dialog as the tool reaches it: runs modally on the table
// (reading and writing "text", "textFace" and "textSize"); true on OK. The
// program installs it at start-up; without one the tool makes nothing.
using EditTextDialogRunner = std::function<bool(ISettingsTable* settings)>;
EditTextDialogRunner SetEditTextDialogRunner(EditTextDialogRunner runner);

class CTextEditor : public CEditor {
 public:
  void BeginEdit(IMovieViewSite* view) override;
  void EndEdit(std::int16_t cancel) override;
  void OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t double_click, double pressure) override;
  void OnMouseMove(IntPoint point, std::uint16_t keys, double pressure) override;
  void OnButtonUp(IntPoint point, std::uint16_t keys) override;
  std::int16_t OnKey(std::uint16_t key, bool shift, bool ctrl) override;
  void Draw(ui::DeviceContext& dc) override;
  void PointInput(RealPoint point, double time) override;

  // Opens the Edit Text dialog on the active object's story.
  void EditTextOfActiveObject();

 private:
  void LoadActiveObject();
  // The rectangle's corners in the object's plane for the current point
  // (image coordinates); with view, placed in the image by the transform.
  CPointListPtr BuildTextRectangle(RealPoint current, bool view);
  void FinishTextRectangle(IntPoint point);
  void Cancel();
  void ShowFeedback(bool show);
  int Prompt() const;

  RealPoint press_{0.0, 0.0};  // the press point, or the fixed corner of a handle drag (object plane)
  bool centre_create_ = false;
  bool modify_ = false;
  bool drawn_ = false;
};

}  // namespace mosaro
