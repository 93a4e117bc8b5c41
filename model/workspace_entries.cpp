/*
 * Stores the open windows and their movies as text entries in a profile and reads them back.
 * WriteWorkspace formats each window into a numbered View key, ends the list with a mark and puts
 * the movies into Document keys; ReadWorkspace walks the View keys in order and fetches a movie's
 * entry when its first window turns up. Entries carry no field names, so the order of fields in
 * each Format function must match its Parse function. Reading is all or nothing: a Parse function
 * fills the caller's record on success alone, and one bad entry empties the whole list.
 */
#include "model/workspace_entries.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/profile/profile.h"

namespace mosaro {
namespace {

// The show commands a movie window is written with: normal, minimized,
// maximized.
constexpr std::int64_t kShowNormal = 1, kShowMaximized = 3;
constexpr std::string_view kSection = "Window";
constexpr int kMostViews = 99;
// One more than the windows, since the end mark needs a key as well: View0 to View98 and the mark
// in View99.
constexpr int kMostKeys = 100;
constexpr int kDocumentFields = 5;

std::string Key(const char* family, int i) { return family + std::to_string(i); }

// std::to_chars ignores the locale, so the decimal point is a dot whatever the user's settings.
// Values are rounded to six places: 0.1234567 is written as 0.123457.
std::string Number(double value) {
  // Room for the longest double in fixed notation.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  return std::string(buffer, result.ptr);
}

// Takes the integer types; for a double the plain overload above is the better match.
template <class T>
std::string Number(T value) {
  return std::to_string(value);
}

// The fields of an entry: split at spaces, commas and tabs, empty ones
// skipped.
std::vector<std::string_view> Fields(std::string_view text) {
  // The pieces point into the text, which must outlive them. Because empty ones are dropped,
  // "1,,3" yields two fields, and an entry with a blank field comes up one short.
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find_first_of(" ,\t", at), text.size());
    if (end > at) fields.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return fields;
}

// Reads numbers off the fields in order; any field missing or not a number
// spoils the reader.
class FieldReader {
 public:
  explicit FieldReader(std::vector<std::string_view> fields) : fields_(std::move(fields)) {}
  // Once false it stays false, so a parser can read its fields in a row and test once at the end.
  bool Ok() const { return ok_; }
  std::size_t Left() const { return fields_.size() - at_; }

  // The number must fill the whole field: "1e9" leaves "e9" over and is refused, as is a value too
  // large for 64 bits. The default range spans signed and unsigned 32-bit values.
  std::int64_t Int(std::int64_t lowest = std::numeric_limits<std::int32_t>::min(),
                   std::int64_t highest = std::numeric_limits<std::uint32_t>::max()) {
    std::int64_t value = 0;
    const std::string_view field = Next();
    const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || result.ec != std::errc() || result.ptr != field.data() + field.size() || value < lowest ||
        value > highest) {
      ok_ = false;
      return 0;
    }
    return value;
  }
  // The range is checked before the cast, so 40000 spoils the reader instead of wrapping to a
  // negative number.
  std::int16_t Short() {
    return static_cast<std::int16_t>(Int(std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
  }
  std::int32_t Long() {
    return static_cast<std::int32_t>(Int(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  }
  bool Flag() { return Int() != 0; }
  double Real() {
    double value = 0.0;
    const std::string_view field = Next();
    const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    // std::from_chars also accepts "inf" and "nan", which the isfinite test turns away.
    if (field.empty() || result.ec != std::errc() || result.ptr != field.data() + field.size() || !std::isfinite(value)) {
      ok_ = false;
      return 0.0;
    }
    return value;
  }

 private:
  std::string_view Next() {
    if (at_ >= fields_.size()) {
      ok_ = false;
      return {};
    }
    return fields_[at_++];
  }

  std::vector<std::string_view> fields_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// Either of the two special marks, or a movie number from 0 to 98.
bool ValidDocumentIndex(std::int64_t index) {
  return index == kWorkspaceEnd || index == kWorkspaceBrowser || (index >= 0 && index < kMostViews);
}

}  // namespace

bool IsWritablePath(std::string_view path) {
  // The length of 3 is needed to include the NUL, at which a plain literal would end.
  return path.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// A browser window is written as its number alone, which ParseViewEntry accepts without further
// fields.
std::string FormatViewEntry(const WorkspaceViewRecord& r) {
  if (r.document == kWorkspaceBrowser) return Number(kWorkspaceBrowser);
  std::string text = Number(r.document);
  const auto add = [&text](const std::string& field) {
    text += ',';
    text += field;
  };
  add(Number(r.view));
  add(Number(r.flags));
  add(Number(r.show_command));
  for (int v : {r.min_position.x, r.min_position.y, r.max_position.x, r.max_position.y, r.normal.left,
                r.normal.top, r.normal.right, r.normal.bottom}) {
    add(Number(v));
  }
  add(Number(r.time));
  add(Number(r.zoom));
  add(Number(r.scroll.x));
  add(Number(r.scroll.y));
  add(Number(r.time_bar_start));
  // int{} brings the 16-bit numbers and bools to one type, as the braced list requires; a bool
  // comes out as 0 or 1.
  for (int v : {int{r.thumbnail_step}, int{r.grid_shown}, int{r.snap}, int{r.grid_x}, int{r.grid_y},
                int{r.grid_width}, int{r.grid_height}, int{r.onion_shown}, int{r.onion.specific},
                int{r.onion.before_enabled}, int{r.onion.after_enabled}}) {
    add(Number(v));
  }
  for (std::int32_t v : {r.onion.before_frame, r.onion.after_frame}) add(Number(v));
  add(Number(r.onion.lock_previous));
  add(Number(r.onion.lock_next));
  add(Number(r.onion.before_frames));
  add(Number(int{r.mask_shown}));
  add(Number(int{r.alpha_shown}));
  return text;
}

bool ParseViewEntry(const std::string& text, WorkspaceViewRecord& record) {
  FieldReader in(Fields(text));
  WorkspaceViewRecord r;
  const std::int64_t document = in.Int();
  if (!in.Ok() || !ValidDocumentIndex(document)) return false;
  r.document = static_cast<int>(document);
  // An end mark or browser entry has nothing more to read; the other members keep their defaults.
  if (r.document < 0) {
    record = r;
    return true;
  }
  r.view = in.Long();
  r.flags = static_cast<std::uint32_t>(in.Int(0));
  r.show_command = static_cast<std::uint32_t>(in.Int(kShowNormal, kShowMaximized));
  // Declarators are evaluated from left to right, so the fields are taken in order; as arguments
  // of a single function call they need not be.
  const std::int32_t min_x = in.Long(), min_y = in.Long(), max_x = in.Long(), max_y = in.Long();
  const std::int32_t left = in.Long(), top = in.Long(), right = in.Long(), bottom = in.Long();
  r.min_position = {min_x, min_y};
  r.max_position = {max_x, max_y};
  r.normal = {left, top, right, bottom};
  r.time = in.Real();
  r.zoom = static_cast<std::int16_t>(in.Int(-3, 5));
  r.scroll.x = in.Long();
  r.scroll.y = in.Long();
  r.time_bar_start = in.Real();
  r.thumbnail_step = in.Short();
  r.grid_shown = in.Flag();
  r.snap = in.Flag();
  r.grid_x = in.Short();
  r.grid_y = in.Short();
  r.grid_width = in.Short();
  r.grid_height = in.Short();
  r.onion_shown = in.Flag();
  r.onion.specific = in.Short();
  r.onion.before_enabled = in.Short();
  r.onion.after_enabled = in.Short();
  r.onion.before_frame = in.Long();
  r.onion.after_frame = in.Long();
  r.onion.lock_previous = in.Short();
  r.onion.lock_next = in.Short();
  r.onion.before_frames = in.Long();
  r.mask_shown = in.Flag();
  r.alpha_shown = in.Flag();
  // A single test covers the fields above, because any missing or bad one has spoiled the reader.
  // Fields beyond the last one are not looked at.
  if (!in.Ok()) return false;
  record = r;
  return true;
}

// The path goes in unescaped, commas included, which works because ParseDocumentEntry finds its
// end from the back.
std::string FormatDocumentEntry(const WorkspaceDocumentRecord& r) {
  return r.path + "," + Number(r.time) + "," + Number(r.segment_start) + "," + Number(r.segment_end) + "," +
         Number(r.scope) + "," + Number(r.time_mode);
}

bool ParseDocumentEntry(const std::string& text, WorkspaceDocumentRecord& record) {
  // The path is all before the last five fields.
  std::size_t cut = text.size();
  // Steps back one comma at a time: in "a,b.avi,1,2,3,0,1" the cut moves through 15, 13, 11 and 9
  // to 7, leaving "a,b.avi" as the path. The test for 0 keeps cut - 1 from wrapping around on an
  // empty text or a comma at the very start.
  for (int i = 0; i < kDocumentFields; ++i) {
    if (cut == 0) return false;
    cut = text.rfind(',', cut - 1);
    if (cut == std::string::npos) return false;
  }
  WorkspaceDocumentRecord r;
  r.path = text.substr(0, cut);
  if (!IsWritablePath(r.path)) return false;
  FieldReader in(Fields(std::string_view(text).substr(cut + 1)));
  r.time = in.Real();
  r.segment_start = in.Real();
  r.segment_end = in.Real();
  r.scope = in.Short();
  r.time_mode = in.Short();
  // Leftovers count as damage: a space inside a number, as in "1 2", makes a sixth field.
  if (!in.Ok() || in.Left() != 0) return false;
  record = std::move(r);
  return true;
}

// Windows beyond the 99th are dropped. With no windows the end mark goes into View0, which reads
// back as an empty list.
void WriteWorkspace(Profile& profile, const std::vector<WorkspaceViewRecord>& views,
                    const std::vector<WorkspaceDocumentRecord>& documents) {
  const int written = static_cast<int>(std::min<std::size_t>(views.size(), kMostViews));
  for (int i = 0; i < written; ++i) profile.WriteString(kSection, Key("View", i), FormatViewEntry(views[i]));
  profile.WriteString(kSection, Key("View", written), Number(kWorkspaceEnd));
  for (std::size_t n = 0; n < documents.size() && n < kMostViews; ++n) {
    profile.WriteString(kSection, Key("Document", static_cast<int>(n)), FormatDocumentEntry(documents[n]));
  }
  // Clears what a longer earlier list left behind, up to the first key that is empty. If View0 to
  // View3 were in use and one window is written now, View1 becomes the mark, View2 and View3 are
  // deleted, and View4 stops the loop.
  for (int i = written + 1; i < kMostKeys && !profile.GetString(kSection, Key("View", i)).empty(); ++i) {
    profile.DeleteKey(kSection, Key("View", i));
  }
  for (int n = static_cast<int>(documents.size()); n < kMostKeys && !profile.GetString(kSection, Key("Document", n)).empty();
       ++n) {
    profile.DeleteKey(kSection, Key("Document", n));
  }
}

// False means a damaged list, true a readable one, which may be empty: a profile without View0
// gives true and no records. Former contents of both vectors are discarded either way.
bool ReadWorkspace(const Profile& profile, std::vector<WorkspaceViewRecord>& views,
                   std::vector<WorkspaceDocumentRecord>& documents) {
  views.clear();
  documents.clear();
  const auto fail = [&] {
    views.clear();
    documents.clear();
    return false;
  };
  for (int i = 0; i < kMostKeys; ++i) {
    const std::string text = profile.GetString(kSection, Key("View", i));
    if (text.empty()) return true;
    WorkspaceViewRecord record;
    if (!ParseViewEntry(text, record)) return fail();
    if (record.document == kWorkspaceEnd) return true;
    views.push_back(record);
    // Browser windows have no movie, and a movie already met has its entry loaded. The size of
    // documents doubles as the next number expected: after movie 0, a first window for movie 2
    // fails because 1 was due.
    if (record.document < 0 || record.document < static_cast<int>(documents.size())) continue;
    // Documents are numbered in the order their first window is met.
    if (record.document != static_cast<int>(documents.size())) return fail();
    WorkspaceDocumentRecord document;
    const std::string entry = profile.GetString(kSection, Key("Document", record.document));
    if (entry.empty() || !ParseDocumentEntry(entry, document)) return fail();
    documents.push_back(std::move(document));
  }
  return true;
}

}  // namespace mosaro
