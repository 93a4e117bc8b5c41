#pragma once
// The Create Cropped (template 192) and Create Resized Movie (template 196)
// dialogs, and the commands that run them: on OK the new movie is made and
// opened; a failure is reported and the dialog shows again with the values
// entered; Cancel ends the command.

#include <functional>
#include <string>

#include "app/crop_resize.h"
#include "dialogs/modal_dialog_base.h"

namespace mosaro {

class IMovieDocument;

namespace palettes {
class NumberParsedEdit;
}

// Opens a new movie as an untitled, modified document with that title;
// answers its document (no reference added). Throws when it cannot.
using OpenNewMovieDocument = std::function<IMovieDocument*(IMovieLayer* movie, const std::string& title)>;

class CCropMovieDialog final : public dialogs::ModalDialogBase {
 public:
  CCropMovieDialog(const CropValues& start, std::int32_t frame_width, std::int32_t frame_height,
                   std::int32_t frame_count, QWidget* parent = nullptr);
  // The values entered, limited to the frame (ClampCropValues).
  const CropValues& Values() const { return values_; }

 protected:
  void OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;

 private:
  CropValues values_;
  std::int32_t frame_width_, frame_height_, frame_count_;
  palettes::NumberParsedEdit* edits_[6] = {};
};

class CResizeMovieDialog final : public dialogs::ModalDialogBase {
 public:
  CResizeMovieDialog(std::int32_t width, std::int32_t height, QWidget* parent = nullptr);
  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }

 protected:
  void OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;

 private:
  std::int32_t width_, height_;
  palettes::NumberParsedEdit* edits_[2] = {};
};

// Builds the new document from the values; false after a failure, which
// has been reported (nothing for a cancel).
bool MakeCroppedDocument(IMovieDocument& document, const CropValues& values, const OpenNewMovieDocument& open);
bool MakeResizedDocument(IMovieDocument& document, std::int32_t width, std::int32_t height,
                         const OpenNewMovieDocument& open);

// Utilities > Create Cropped... and Create Resized... on the document.
void CreateCroppedMovie(IMovieDocument& document, const OpenNewMovieDocument& open);
void CreateResizedMovie(IMovieDocument& document, const OpenNewMovieDocument& open);

}  // namespace mosaro
