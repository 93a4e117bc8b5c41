/*
 * Holds a settings file as sections of lines in file order, so that rewriting it brings back
 * comments and blank lines beside the changed entries. Element 0 of sections_ is a nameless
 * section for the lines before the first header; searches and deletions start at 1 and so pass it
 * by. Parse fills this list, the getters and writers work on it, and Text turns it back into file
 * text. Save writes that text under SaveLock without reading the file again, so changes made on
 * disk since Load are replaced.
 */
#include "platform/profile/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <charconv>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <system_error>

#include "core/ascii_case.h"
#include "core/exceptions.h"
#include "core/user_folders.h"
#include "core/whole_file.h"
#include "platform/save/save_file.h"

namespace mosaro {
namespace {

// Holds an exclusive advisory lock (flock) on the profile while it is saved,
// so that two saves at once run one after the other and the one that answers
// success last is the one on disk. The lock is on the file the path names
// when it is taken: a save that waited while another replaced the file locks
// the new one. A missing profile is made empty to hold the lock; RemoveIfMade
// takes it away again when the save fails. Waits at most 2 s, then raises the
// sharing-violation file error.
class SaveLock {
 public:
  // Tries without blocking and sleeps 10 ms between rounds, because a blocking flock has no time
  // limit. The deadline is looked at after a failed round, so at least one try is made.
  explicit SaveLock(const std::filesystem::path& path) : path_(path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
      Open();
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        struct stat held, named;
        // The lock belongs to the opened file, not to its path. If another save replaced the file
        // in the meantime, this lock is on the old one and holds nobody back. Device and inode
        // together identify a file, so a difference means opening the path again.
        if (::fstat(fd_, &held) == 0 && ::stat(path_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
          return;
        }
        made_ = false;  // replaced meanwhile: what was made is no longer there
      } else if (errno != EWOULDBLOCK && errno != EINTR) {
        // A lock held elsewhere or an interrupting signal is worth another try; other errors end
        // the wait at once.
        Fail(CFileException::CauseFromErrno(errno));
      }
      // Drops the descriptor, and with it any lock on a replaced file, so that the next round
      // opens what the path names then.
      Close();
      if (std::chrono::steady_clock::now() >= deadline) Fail(CFileException::kSharingViolation);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;
  ~SaveLock() { Close(); }

  void RemoveIfMade() {
    if (made_) ::unlink(path_.c_str());
    made_ = false;
  }

 private:
  // Opening for reading is enough for flock and leaves the contents alone. O_EXCL makes made_ true
  // just when this call created the file. If another process creates it between the two opens,
  // EEXIST sends the loop back to open that one.
  void Open() {
    while (fd_ < 0) {
      fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd_ >= 0 || errno != ENOENT) break;
      fd_ = ::open(path_.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      made_ = fd_ >= 0;
      if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) Fail(CFileException::CauseFromErrno(errno));
  }
  // Closing the descriptor also gives up the lock; the -1 makes a second call harmless.
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Cleans up by hand because the destructor does not run when the constructor throws. The cause
  // arrives already worked out, so unlink and close cannot disturb the errno it came from.
  [[noreturn]] void Fail(int cause) {
    RemoveIfMade();
    Close();
    throw CFileException(cause, path_.string());
  }

  std::filesystem::path path_;
  int fd_ = -1;
  bool made_ = false;
};

// LF is missing because Parse has already cut the text there; CR is included so that CR LF files
// read like LF files.
constexpr std::string_view kBlanks = " \t\r";

// The result points into s and must not outlive it. For " a b\t", first is 1 and last is 3, which
// gives the three characters "a b".
std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

// The length 3 is given because a view made from the plain literal would end before the NUL.
bool HoldsLineBreak(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

[[noreturn]] void Refuse(std::string_view what, std::string_view text) {
  throw CNotSupportedException("profile: " + std::string(what) + " \"" + std::string(text) + "\" cannot be written");
}

// Refuses ']' because Parse ends the name at the first one: "A]B" would come back as "A".
std::string_view CheckedSection(std::string_view section) {
  const auto name = Trim(section);
  if (name.empty() || HoldsLineBreak(name) || name.find(']') != std::string_view::npos) Refuse("section name", section);
  return name;
}

// Refuses what Parse would read differently: key "a=b" with value "c" would come back as key "a"
// with value "b=c", and a leading ';' would turn the entry into a comment.
std::string_view CheckedKey(std::string_view key) {
  const auto name = Trim(key);
  if (name.empty() || HoldsLineBreak(name) || name.find('=') != std::string_view::npos || name.front() == '[' ||
      name.front() == ';') {
    Refuse("key", key);
  }
  return name;
}

std::string_view CheckedValue(std::string_view value) {
  // Checked before trimming, because CR counts as a blank and Trim would hide one at the end.
  if (HoldsLineBreak(value)) Refuse("value", value);
  return Trim(value);
}

}  // namespace

// Trim just takes characters off the ends, so an equal size means an unchanged value.
bool Profile::HoldsValue(std::string_view value) { return !HoldsLineBreak(value) && Trim(value).size() == value.size(); }

// The key is tested too, since an entry with an empty value has blank text but is no blank line.
bool Profile::IsBlank(const Line& line) { return line.key.empty() && Trim(line.text).empty(); }

// Starts with the nameless section, so that front() and back() are valid even for an empty
// profile.
Profile::Profile(std::filesystem::path path) : path_(std::move(path)), sections_(1) {}

Profile Profile::Load(const std::filesystem::path& path) {
  std::error_code ec;
  const auto type = std::filesystem::status(path, ec).type();
  if (type == std::filesystem::file_type::not_found) return Profile(path);
  // Also reached when status fails, for example on a folder that may not be searched, so such a
  // file is not taken for a missing one.
  if (type != std::filesystem::file_type::regular) throw CFileException(CFileException::kAccessDenied, path.string());
  const WholeFile file = ReadWholeFile(path.c_str());
  if (!file.opened) throw CFileException(CFileException::CauseFromErrno(file.error), path.string());
  // The file opened but reading broke off; parsing the part that arrived would let a later Save
  // drop the rest.
  if (file.error != 0) throw CFileException(CFileException::kHardIO, path.string());
  return Parse(file.bytes, path);
}

// Never rejects a line: what is neither header nor entry is kept as raw text. "[A]\nx = 1, 2\n;c"
// gives section "A" with the entry "x" holding "1, 2" and the line ";c".
Profile Profile::Parse(std::string_view text, std::filesystem::path path) {
  Profile profile(std::move(path));
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);

    const auto line = Trim(raw);
    if (!line.empty() && line.front() == '[') {
      const auto close = line.find(']');
      // For "[ Ink ]", close is 6, so five characters are taken and trimmed to "Ink". With no ']'
      // or an empty name, the line goes on to the entry test below.
      const auto name = close == std::string_view::npos ? std::string_view{} : Trim(line.substr(1, close - 1));
      if (!name.empty()) {
        profile.sections_.push_back({std::string(name), {}});
        continue;
      }
    }
    Line entry;
    const auto equals = line.find('=');
    // A line such as "=5" stays raw text, because an empty key marks a line that is no entry.
    if (!line.empty() && line.front() != ';' && equals != std::string_view::npos && !Trim(line.substr(0, equals)).empty()) {
      entry.key = Trim(line.substr(0, equals));
      entry.text = Trim(line.substr(equals + 1));
    } else {
      // Takes off closing CRs but keeps indentation. For a line of CRs alone, npos + 1 wraps to 0
      // and gives empty text.
      entry.text = raw.substr(0, raw.find_last_not_of('\r') + 1);
    }
    profile.sections_.back().lines.push_back(std::move(entry));
  }
  return profile;
}

// The pointer is good until sections_ next grows or shrinks.
const Profile::Section* Profile::FindSection(std::string_view name) const {
  const auto wanted = Trim(name);
  for (std::size_t i = 1; i < sections_.size(); ++i) {
    if (EqualsIgnoringAsciiCase(sections_[i].name, wanted)) return &sections_[i];
  }
  return nullptr;
}

Profile::Section* Profile::FindSection(std::string_view name) {
  return const_cast<Section*>(static_cast<const Profile*>(this)->FindSection(name));
}

// Null means absent, while a pointer to empty text is an entry without a value; GetString and
// GetInt need that difference for their fallback.
const std::string* Profile::FindValue(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  if (!s) return nullptr;
  const auto wanted = Trim(key);
  for (const Line& line : s->lines) {
    if (!line.key.empty() && EqualsIgnoringAsciiCase(line.key, wanted)) return &line.text;
  }
  return nullptr;
}

std::string Profile::GetString(std::string_view section, std::string_view key, std::string_view fallback) const {
  const std::string* value = FindValue(section, key);
  return value ? *value : std::string(fallback);
}

int Profile::GetInt(std::string_view section, std::string_view key, int fallback) const {
  const std::string* value = FindValue(section, key);
  if (!value) return fallback;
  std::string_view digits = Trim(*value);
  bool negative = false;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  long long magnitude = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') break;
    // Stopping at INT_MAX + 1 prevents overflow on long digit runs and still lets -2147483648
    // through. "99999999999" stops at 2147483648 and is clamped to 2147483647 below; "-12px" gives
    // -12.
    magnitude = std::min<long long>(magnitude * 10 + (c - '0'), static_cast<long long>(INT_MAX) + 1);
  }
  return static_cast<int>(std::clamp<long long>(negative ? -magnitude : magnitude, INT_MIN, INT_MAX));
}

bool Profile::HasSection(std::string_view section) const { return FindSection(section) != nullptr; }

void Profile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  const auto section_name = CheckedSection(section);
  const auto key_name = CheckedKey(key);
  // All three checks come before the first change, so a refused argument leaves the profile as it
  // was.
  const auto text = CheckedValue(value);
  Section* s = FindSection(section_name);
  if (!s) {
    // A blank line separates the new section from what comes before it.
    Section& last = sections_.back();
    // A header without lines still needs the blank line, but a wholly empty profile does not, so a
    // new file starts directly with its header.
    if (last.lines.empty() ? sections_.size() > 1 : !IsBlank(last.lines.back())) last.lines.push_back({});
    sections_.push_back({std::string(section_name), {}});
    // Taken afresh because push_back may move the sections, which leaves the reference last
    // invalid.
    s = &sections_.back();
  }
  for (Line& line : s->lines) {
    if (!line.key.empty() && EqualsIgnoringAsciiCase(line.key, key_name)) {
      // Replaces the text in place, so the entry keeps its position and the spelling of its key.
      line.text = text;
      return;
    }
  }
  // A new key goes after the section's last entry, before the blank lines
  // that separate it from the next section.
  auto at = s->lines.end();
  while (at != s->lines.begin() && IsBlank(*(at - 1))) --at;
  s->lines.insert(at, Line{std::string(key_name), std::string(text)});
}

void Profile::WriteInt(std::string_view section, std::string_view key, int value) {
  // The longest result, "-2147483648", has 11 characters, so the conversion cannot run out of
  // room. to_chars writes no closing NUL, hence the explicit length.
  char buffer[16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  WriteString(section, key, std::string_view(buffer, result.ptr - buffer));
}

// Names are not checked here: one that could not be written simply matches nothing. The test for
// an empty key keeps comments and blank lines even when key is empty.
void Profile::DeleteKey(std::string_view section, std::string_view key) {
  const auto section_name = Trim(section);
  const auto key_name = Trim(key);
  for (std::size_t i = 1; i < sections_.size(); ++i) {
    if (!EqualsIgnoringAsciiCase(sections_[i].name, section_name)) continue;
    std::erase_if(sections_[i].lines, [&](const Line& line) { return !line.key.empty() && EqualsIgnoringAsciiCase(line.key, key_name); });
  }
}

void Profile::DeleteSection(std::string_view section) {
  const auto name = Trim(section);
  // Runs from the last section down to index 1, since erasing moves just the sections behind it,
  // which have been visited already.
  for (std::size_t i = sections_.size(); i-- > 1;) {
    if (EqualsIgnoringAsciiCase(sections_[i].name, name)) sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void Profile::ClearSection(std::string_view section) {
  Section* first = FindSection(section);
  if (!first) return;
  auto kept = first->lines.end();
  while (kept != first->lines.begin() && IsBlank(*(kept - 1))) --kept;
  first->lines.erase(first->lines.begin(), kept);
  const auto name = Trim(section);
  for (std::size_t i = sections_.size(); i-- > 1;) {
    // The pointer first stays valid: FindSection gave the earliest match, so the sections erased
    // here lie behind it.
    if (&sections_[i] != first && EqualsIgnoringAsciiCase(sections_[i].name, name)) {
      sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

// The first section is told by its address and gets no header. Each line ends with LF, so a last
// line that had none gains one.
std::string Profile::Text() const {
  std::string text;
  for (const Section& section : sections_) {
    if (&section != &sections_.front()) text += '[' + section.name + "]\n";
    for (const Line& line : section.lines) {
      if (!line.key.empty()) text += line.key + '=';
      text += line.text;
      text += '\n';
    }
  }
  return text;
}

void Profile::Save() const {
  std::error_code ec;
  // An error here is left to SaveLock, whose open then fails and raises the exception with the
  // path.
  if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ec);
  SaveLock lock(path_);
  try {
    SaveFile(path_, Text());
  } catch (...) {
    // The lock outlives the try block, so an empty file made for it is removed while the lock is
    // still held.
    lock.RemoveIfMade();
    throw;
  }
}

std::filesystem::path ConfigDirectory() {
  // A variable that is set but empty counts as unset.
  if (const char* dir = std::getenv("MOSARO_CONFIG_DIR"); dir && *dir) return dir;
  return ConfigHome() / "mosaro";
}

std::filesystem::path ProfilePath() { return ConfigDirectory() / "MOSARO.INI"; }

}  // namespace mosaro
