#pragma once
// The naming rules of File > Save As: the name offered for a movie, the
// file types of the dialog, the extension a change of type writes into the
// name, and which writer a chosen name goes to.
//
// Extensions are compared as whole entries of a pattern, without regard to
// case: ".BMP" matches "*.bmp,*.dib" but "x." or ".bm" match nothing (a
// search for the text inside the pattern would send "x." to the macro
// writer).

#include <string>
#include <string_view>
#include <vector>

#include "core/ui_services.h"

namespace mosaro {

// Document-template strings whose filter patterns the save road reads.
inline constexpr int kStillPictureFilter = 8;
inline constexpr int kAviFilter = 11;
inline constexpr int kMacroFilter = 21;
inline constexpr int kMaskFilter = 22;
inline constexpr int kSaveAsTitle = 61441;

// The text between the first "(" and the next ")" of a string ("" without).
std::string FilterPatternOf(std::string_view text);
// FilterPatternOf the program's string resource `id`.
std::string GetFilterPattern(int id);

// The name from its last "." on, lower-cased; "" without a ".".
std::string LowerExtension(std::string_view name);
// True when "*" + ext equals one of the pattern's entries (separated by ","
// or ";"), ignoring case. An empty ext matches nothing.
bool ExtensionMatchesPattern(std::string_view ext, std::string_view pattern);

// The name a never-saved movie is offered under before the dialog adds its
// extension: the title's first 8 characters, cut before the first of
// " #%;/\", then the template's filter extension.
std::string TitleSaveName(std::string_view title, std::string_view filter_extension);

struct SaveFileType {
  int string_id;
  std::string text;     // "Windows AVI (.avi)"
  std::string pattern;  // "*.avi"
};
// The sixteen types of the Save As dialog, in list order (PNG after GIF).
const std::vector<SaveFileType>& SaveFileTypes();
// Their string ids in that order.
const std::vector<int>& SaveFileTypeIds();

// Whether an extension (with its dot, any case) names a type the program
// writes: one of the dialog's types or another extension of a file handler
// (".cel", ".jpeg", ".tiff").
bool IsKnownSaveExtension(std::string_view ext);
// The name an answer of the Save As dialog saves to: the typed name when its
// extension names a known type (that type is written, whichever type was
// chosen), else the name with the chosen type's extension added ("frame30"
// and "frame30.xyz" with "Windows BMP" chosen give "frame30.bmp" and
// "frame30.xyz.bmp"). Never one type's bytes under another's extension.
std::string SaveAsTarget(std::string_view name, int filter_index);
// Whether a save to path may go ahead without asking for a name: its file
// name has no extension (the document's is added), or one that names a
// known type.
bool WritesUnderItsName(std::string_view path);

// The Save As dialog's request for `name`: the types, the one whose
// extension holds the name's (the last such; the first when the name has
// none), and the name with ".avi" added when it has no extension. The name
// accepted in the dialog becomes SaveAsTarget's before the dialog asks
// whether to replace an existing file.
FileDialogRequest SaveAsRequest(std::string name);

// A change of type in the dialog: everything after the first "." of the file
// name (its last path part) becomes the three characters after the first
// "." of the type's text; a name without "." gets one first.
std::string RewriteExtensionForType(std::string_view name, std::string_view type_text);

enum class SaveWriter {
  kMacro,        // the macro being recorded, as a macro file
  kStillSeries,  // a still type and a name ending in a digit: ask 262
  kStillFrame,   // a still type otherwise: ask 263
  kDocument,     // the movie (or the mask file) through OnSaveDocument
};
// ext as LowerExtension gives it; ".jpeg" and ".tiff" are still types as
// ".jpg" and ".tif" are. A movie of several frames saved as ".gif"
// under a name without a final digit is written whole, as an animated GIF.
SaveWriter ChooseSaveWriter(std::string_view name, std::string_view ext, bool allow_macro_file,
                            bool several_frames = false);

// Whether the document takes the name after a successful save: always when
// it has no path; when ext is its current extension or an AVI one, when the
// name differs from its path (letter case counts); otherwise not.
bool SaveAdoptsName(std::string_view document_path, std::string_view name, std::string_view ext);

}  // namespace mosaro
