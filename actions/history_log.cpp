/*
 * Turns actions into English sentences and appends them to a text file. DescribeActionText settles
 * which document applies, then DescribeById builds the sentence from the parameters or falls back
 * to a fixed text by id. The texts carry plain "\n" until Write, the one place that touches the
 * file, converts them. Open has to come first, since it sets the name and the on flag that the
 * other writers depend on. A failed write clears that flag, and later calls then return without
 * doing anything.
 */
#include "actions/history_log.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/com_ptr.h"
#include "core/exception_reporter.h"
#include "core/exceptions.h"
#include "core/interfaces/action.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/settings.h"

namespace mosaro {
namespace {

constexpr std::size_t kMaxPathLength = 127;

// Fixed texts by action id; ids described from their parameters and unused
// ids have none.
std::string_view FixedText(unsigned id) {
  switch (id) {
    case 2: return "Creating object.\n";
    case 3: return "Deleting.\n";
    case 4: return "Rendering object.\n";
    case 8: return "Cloning frames.\n";
    case 9: return "Clearing.\n";
    case 11: return "Cutting.\n";
    case 12: return "Copying.\n";
    case 13: return "Pasting.\n";
    case 16: return "Duplicating object.\n";
    case 17: return "Floating object.\n";
    case 18: return "Erasing selection.\n";
    case 19: return "Setting frame count.\n";
    case 20: return "Stretching frame count.\n";
    case 21: return "Reversing keyfames.\n";
    case 22: return "Setting keyframes to current frame.\n";
    case 23: return "Rendering and advancing.\n";
    case 24: return "Rendering and staying put.\n";
    case 25: return "Ping-ponging movie.\n";
    case 26: return "Fading segment.\n";
    case 27: return "Selecting from mask.\n";
    case 28: return "Masking bright areas.\n";
    case 29: return "Changing mask.\n";
    case 30: return "Masking opaque.\n";
    case 31: return "Masking selection.\n";
    case 32: return "Masking foreground.\n";
    case 33: return "Putting mask to alpha.\n";
    case 34: return "Putting mask to luminance.\n";
    case 35: return "Putting mask to selection.\n";
    case 36: return "Clearing mask.\n";
    case 37: return "Subtracting selection from mask.\n";
    case 38: return "Inverting mask.\n";
    case 39: return "Selecting all\n";
    case 40: return "Deselecting all.\n";
    case 42: return "Selecting from alpha.\n";
    case 43: return "Loading mask.\n";
    case 44: return "Changing brushes.\n";
    case 45: return "Applying ink.\n";
    case 46: return "Inverting selection.\n";
    case 47: return "Despeckling selection.\n";
    case 48: return "Softedge in selection.\n";
    case 49: return "Softedge out selection.\n";
    case 50: return "Softedge inout selection.\n";
    case 51: return "Border selection.\n";
    case 52: return "Expand selection.\n";
    case 53: return "Contract selection.\n";
    case 56: return "Key color.\n";
    case 57: return "Repeat.\n";
    case 60: return "Setting playback speed.\n";
    // The empty view tells DescribeById that the id has no fixed text.
    default: return {};
  }
}

// The position is the value of "timeChangeType", so the order must not change: 0 is the movie
// start and 6 an absolute time.
constexpr std::string_view kTimeChangeTypes[] = {
    "the movie start",    "the movie end",  "the segment start",  "the segment end",
    "the previous frame", "the next frame", "an absolute time",
};
// Indexed by the "scope" value, 0 to 3.
constexpr std::string_view kScopes[] = {"frame", "first keyframe", "second keyframe", "both keyframes"};

// An index outside the array, such as the -1 that stands for an unreadable number, gives an empty
// view. The bound follows the array's own size, so a longer table needs no change here.
template <std::size_t N>
std::string_view Named(const std::string_view (&names)[N], int index) {
  return index >= 0 && static_cast<std::size_t>(index) < N ? names[index] : std::string_view{};
}

// Reads the action's parameters and the document's frame numbers.
class Description {
 public:
  // Keeps plain pointers into the action and the document, so it must not outlive them. The engine
  // is null when there is no document or the document has none.
  Description(IAction* action, IMovieDocument* doc)
      : params_(action->GetParameters()), engine_(doc ? doc->GetEditEngine() : nullptr) {}

  ISettingValue* Find(const char* key) const { return params_->Lookup(key); }
  // Numbers may come as shorts or doubles (a hand-edited macro); other kinds
  // read as -1 and describe nothing.
  double Double(const char* key) const {
    // The key must be present, since the value is used without a test; callers ask Find first.
    ISettingValue* v = Find(key);
    switch (v->GetType()) {
      case SettingType::kShort:
        return v->GetShort();
      case SettingType::kDouble:
        return v->GetDouble();
      default:
        return -1.0;
    }
  }
  // Drops any fraction, so a hand-written 2.0 selects the same table entry as the short 2.
  int Short(const char* key) const { return static_cast<int>(Double(key)); }
  std::string String(const char* key) const {
    ISettingValue* v = Find(key);
    // A value of another kind, or a null string, reads as an empty text.
    const char* text = v->GetType() == SettingType::kString ? v->GetString() : nullptr;
    return text ? text : "";
  }
  bool HasEngine() const { return engine_ != nullptr; }
  // Needs an engine; callers test HasEngine and otherwise print the time itself.
  std::string Frame(const char* key) const {
    return FormatLogNumber(static_cast<double>(engine_->TimeToFrame(Double(key))));
  }
  // First means first in the order of GetKeyList. An empty table gives the placeholder text
  // instead of reading past the list.
  std::string FirstKey() const {
    ComPtr<IStringList> keys(params_->GetKeyList());
    return keys->GetCount() > 0 ? keys->GetAt(0) : std::string("Empty!!!");
  }

 private:
  ISettingsTable* params_;
  IEditEngine* engine_;
};

// A missing parameter drops its phrase, not the line. For id 5 with "timeChangeType" 2 and a
// "time" that falls on frame 12, the pieces join to "Changing current time to the segment start:
// frame 12." and a line end; the closing point comes from FormatLogNumber, not from this function.
std::string DescribeById(IAction* action, IMovieDocument* doc) {
  const unsigned id = action->GetId();
  const Description d(action, doc);
  std::string text;
  switch (id) {
    case 1:
      return "Changing a setting.  First setting: " + d.FirstKey() + "\n";
    case 5:
      text = "Changing current time";
      if (d.Find("time")) {
        if (d.Find("timeChangeType")) {
          const auto type = Named(kTimeChangeTypes, d.Short("timeChangeType"));
          if (!type.empty()) text += " to " + std::string(type);
        }
        text += ": ";
        text += d.HasEngine() ? "frame " + d.Frame("time") : FormatLogNumber(d.Double("time"));
      }
      return text + "\n";
    case 6:
      text = "Changing current segment";
      if (d.Find("startTime")) {
        // A segment without an end is described by its start alone.
        const bool has_end = d.Find("endTime") != nullptr;
        if (d.HasEngine()) {
          text += " to start at frame " + d.Frame("startTime");
          if (has_end) text += " and end at frame " + d.Frame("endTime");
        } else {
          text += " to start at time " + FormatLogNumber(d.Double("startTime"));
          if (has_end) text += " and end at time " + FormatLogNumber(d.Double("endTime"));
        }
      }
      return text + ".\n";
    case 7:
      text = "Changing mode ";
      if (d.Find("timeMode")) text += d.Short("timeMode") != 0 ? "to time mode." : "to frame mode.";
      return text + "\n";
    case 14:
      text = "Changing tool ";
      if (d.Find("shaper")) text += "to " + d.String("shaper");
      return text + ".\n";
    case 58:
      text = "Editing ";
      if (d.Find("scope")) text += Named(kScopes, d.Short("scope"));
      return text + ".\n";
    case 59:
      text = "Changing edit mode ";
      if (d.Find("editMode")) text += "to " + d.String("editMode");
      return text + ".\n";
    default:
      break;
  }
  const std::string_view fixed = FixedText(id);
  if (!fixed.empty()) return std::string(fixed);
  // The number brings its own point here too: id 10 ends the line with "id = 10.".
  return "!!! Unrecognized action executed!!! id = " + FormatLogNumber(id) + "\n";
}

// Each "\n" becomes CR LF.
std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    // The CR is added and the newline itself follows as an ordinary character. The text must not
    // hold CR LF already, or the CR would be doubled. The file is opened in binary mode, so the C
    // library does not translate line ends a second time.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

std::string FormatLogNumber(double value) {
  char digits[64];
  // Infinity and NaN have no exponent to parse below, so they are returned as to_chars spells
  // them, without a point.
  if (!std::isfinite(value)) {
    auto r = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, r.ptr);
  }
  // The scientific form gives the decimal exponent after rounding to 15 digits.
  const auto sci = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific, 14);
  const std::string text(digits, sci.ptr);
  const auto e = text.find('e');
  // Reading the exponent from the rounded text matters near powers of ten: 9.999999999999998
  // rounds to 1.00000000000000e+01, so the exponent is 1 and the result is "10.". A logarithm of
  // the value itself would lie below 1.
  const int exponent = std::atoi(text.c_str() + e + 1);
  auto keep_point = [](std::string s) {
    // With exponent 14 no decimals are printed, so there is no point in the text. Stripping zeros
    // would then eat digits of the number itself: 100000000000000 must become "100000000000000.".
    if (s.find('.') == std::string::npos) return s + '.';
    while (s.back() == '0') s.pop_back();
    return s;
  };
  // The precision of 14 minus the exponent keeps 15 significant digits in total. 12.5 has exponent
  // 1, is printed with 13 decimals and is stripped to "12.5"; zero has exponent 0 and becomes
  // "0.".
  if (exponent >= -1 && exponent <= 14) {
    const auto fixed = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 14 - exponent);
    return keep_point(std::string(digits, fixed.ptr));
  }
  char tail[16];
  // to_chars writes two exponent digits where two are enough, so the exponent is written anew with
  // three. 0.05 has exponent -2, which is below the fixed range, and becomes "5.e-002".
  std::snprintf(tail, sizeof tail, "e%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return keep_point(text.substr(0, e)) + tail;
}

// The document must not be null; callers test that first.
std::string GetDocumentLogName(IMovieDocument* document) {
  std::string path = document->GetPathName();
  return path.empty() ? "***" + document->GetTitle() : path;
}

bool IsKnownActionId(unsigned id) {
  return id >= 1 && id <= 60 && id != 10 && id != 15 && id != 41 && id != 54 && id != 55;
}

std::string DocumentActiveText(IMovieDocument* document) {
  if (!document) return "No document is active.\n";
  std::string name = document->GetPathName();
  // Unlike GetDocumentLogName, this uses the title of an untitled document without the "***" mark.
  if (name.empty()) name = document->GetTitle();
  return "Document " + name + " is active.\n";
}

std::string DescribeActionText(IAction* action, IMovieDocument* active) {
  IMovieDocument* target = action->GetTarget();
  std::string text;
  // The prefix appears when the action names a document other than the active one. An action
  // without a target is described against the active document, so its times can still be turned
  // into frames.
  if (target && target != active) text = "In document " + target->GetPathName() + ", ";
  return text + DescribeById(action, target ? target : active);
}

// The "wb" mode empties an existing file. Because a failed write turns the log off at once, IsOn
// after this call also tells whether the file could be created.
void CHistoryLog::Open(std::string_view path) {
  on_ = !path.empty();
  name_ = std::string(path.substr(0, kMaxPathLength));
  Write("Beginning Mosaro Studio log...\n\n", "wb");
}

void CHistoryLog::WriteHistoryLine(std::string_view text) { Write(text, "ab"); }

void CHistoryLog::WriteDocumentActiveLine(IMovieDocument* document) {
  // Tested here as well as in Write so that no text is built while the log is off.
  if (on_) Write(DocumentActiveText(document), "ab");
}

void CHistoryLog::DescribeAction(IAction* action, IMovieDocument* active) {
  if (on_) Write(DescribeActionText(action, active), "ab");
}

void CHistoryLog::Write(std::string_view text, const char* mode) {
  if (!on_) return;
  const std::string bytes = WithCrLf(text);
  std::FILE* file = std::fopen(name_.c_str(), mode);
  bool ok = file != nullptr;
  // Taken right after fopen, before another call can change errno; it has meaning only when the
  // open failed.
  int error = errno;
  if (ok) {
    ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (!ok) error = errno;
    // The file is closed even after a short write, and the first error is the one kept. Buffered
    // bytes may reach the disk only now, so a full disk can first show up here.
    if (std::fclose(file) != 0 && ok) {
      ok = false;
      error = errno;
    }
  }
  if (ok) return;
  // Logging stops here, so the error is shown once and the command goes on.
  on_ = false;
  ReportException(CFileException(CFileException::CauseFromErrno(error), name_));
}

}  // namespace mosaro
