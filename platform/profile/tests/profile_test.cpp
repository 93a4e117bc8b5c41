/*
 * Drives Profile through INI texts, mostly parsed in memory, and compares the values it returns or
 * the whole text it holds. Reads, edits, refusals and the check of values work on strings alone.
 * Later tests save and load real files in folders under MOSARO_CONFIG_DIR, which must be set
 * before they run because its value goes straight into a path. The last test changes the
 * environment variables that choose the config folder, then puts HOME and MOSARO_CONFIG_DIR back
 * for tests that run after it.
 */
#include "platform/profile/profile.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "core/exceptions.h"

namespace mosaro {
namespace {

// The irregular lines are deliberate: spaces around a key and its value, a line without an equals
// sign, a section and a key repeated in another case, and numbers that are too large or end in a
// letter. The two read tests depend on these exact lines.
constexpr std::string_view kHandEdited =
    "; settings\r\n"
    "[Window]\r\n"
    "  Tool Box Position = 10 20 \r\n"
    "stray line\r\n"
    "[window]\r\n"
    "Hidden=1\r\n"
    "[Dialog Variables]\r\n"
    "NewMovieWidth=640\r\n"
    "newmoviewidth=1\r\n"
    "Path=a,b.avi\r\n"
    "Empty=\r\n"
    "Negative= -12x\r\n"
    "Huge=99999999999\r\n"
    "Word=abc\r\n";

TEST(ProfileTest, ReadsEntriesWithCaseInsensitiveNamesAndTrimmedValues) {
  const Profile p = Profile::Parse(kHandEdited);
  struct Case {
    std::string_view section, key, expected;
  } cases[] = {
      {"window", "TOOL BOX POSITION", "10 20"},
      {"Dialog Variables", "NewMovieWidth", "640"},  // the first of two keys
      {"Dialog Variables", "Path", "a,b.avi"},       // commas belong to the value
      {"Dialog Variables", "Empty", ""},
      {"Dialog Variables", "Missing", "fallback"},
      {"Window", "Hidden", "fallback"},  // in a second section of the same name
      {"Nowhere", "Path", "fallback"},
  };
  // The fallback is a word found nowhere in the text, so the Empty case proves that a key with no
  // value yields an empty string and not the fallback.
  for (const Case& c : cases) {
    EXPECT_EQ(p.GetString(c.section, c.key, "fallback"), c.expected) << c.section << "/" << c.key;
  }
}

// The fallback 7 comes back only for the key that is absent. A key that exists but holds no digits
// gives 0, " -12x" stops at the x and gives -12, and 99999999999 is held at the largest 32-bit
// int.
TEST(ProfileTest, ReadsIntegersLikeTheDecimalPrefixOfTheValue) {
  const Profile p = Profile::Parse(kHandEdited);
  EXPECT_EQ(p.GetInt("Dialog Variables", "NewMovieWidth", 7), 640);
  EXPECT_EQ(p.GetInt("Dialog Variables", "Negative", 7), -12);
  EXPECT_EQ(p.GetInt("Dialog Variables", "Huge", 7), 2147483647);
  EXPECT_EQ(p.GetInt("Dialog Variables", "Word", 7), 0);
  EXPECT_EQ(p.GetInt("Dialog Variables", "Empty", 7), 0);
  EXPECT_EQ(p.GetInt("Dialog Variables", "Missing", 7), 7);
}

TEST(ProfileTest, WritesKeepOtherLinesAndAddSectionsAtTheEnd) {
  Profile p = Profile::Parse("; note\n[A]\nx=1\n\n[B]\ny=2\n");
  // The key is found whatever its case and keeps its old spelling, so the line becomes "x=changed,
  // with comma" and not "X=...".
  p.WriteString("a", "X", "changed, with comma");
  // A new key goes after the last entry of its section and before the blank line, which keeps the
  // gap in front of [B]. The value is trimmed to "3".
  p.WriteString("A", "z", "  3  ");
  p.WriteInt("C", "n", -5);
  p.WriteString("C", "m", "");
  EXPECT_EQ(p.Text(), "; note\n[A]\nx=changed, with comma\nz=3\n\n[B]\ny=2\n\n[C]\nn=-5\nm=\n");
  EXPECT_TRUE(p.HasSection("c"));
}

TEST(ProfileTest, DeletesEveryOccurrenceOfAKeyOrSection) {
  Profile p = Profile::Parse("[S]\nk=1\nK=2\nother=3\n[T]\nk=4\n[s]\nk=5\n");
  // [S] holds the key twice, as k and K. Removing just the first would let the second one show
  // through in the next read.
  p.DeleteKey("s", "k");
  EXPECT_EQ(p.GetString("S", "k", "gone"), "gone");
  EXPECT_EQ(p.GetString("S", "other"), "3");
  EXPECT_EQ(p.GetString("T", "k"), "4");
  p.DeleteSection("S");
  EXPECT_FALSE(p.HasSection("S"));
  // The whole text is compared because a read by name would not reveal a second [s] section left
  // behind.
  EXPECT_EQ(p.Text(), "[T]\nk=4\n");
}

// The note inside [A] goes with its entries, while the blank line before [B] stays, so the new key
// lands between the header and that line. Clearing a section that does not exist adds nothing.
TEST(ProfileTest, ClearingASectionKeepsItsPlaceAndDropsItsDuplicates) {
  Profile p = Profile::Parse("[A]\na=1\n; note\n\n[B]\nb=2\n\n[a]\nc=3\n");
  p.ClearSection("a");
  p.WriteString("A", "new", "x");
  p.ClearSection("missing");
  EXPECT_EQ(p.Text(), "[A]\nnew=x\n\n[B]\nb=2\n\n");
}

TEST(ProfileTest, RefusesWhatWouldBreakTheLineStructure) {
  // The NUL case gives its length explicitly, since a view built from the plain literal would end
  // before the NUL.
  struct Case {
    std::string_view section, key, value;
  } cases[] = {
      {"S", "k", "two\nlines"}, {"S", "k", "carriage\rreturn"}, {"S]x", "k", "v"},  {"S\n[T", "k", "v"},
      {"S", "a=b", "v"},        {"S", "[k", "v"},               {"S", ";k", "v"},   {"", "k", "v"},
      {"S", "  ", "v"},         {"S", std::string_view("k\0", 2), "v"},
  };
  for (const Case& c : cases) {
    // A fresh profile for each case lets the text check prove that a refused write changed
    // nothing, not even in part.
    Profile p = Profile::Parse("[S]\nk=old\n");
    EXPECT_THROW(p.WriteString(c.section, c.key, c.value), CNotSupportedException) << c.section << "/" << c.key;
    EXPECT_EQ(p.Text(), "[S]\nk=old\n");
  }
}

// False covers more than the values WriteString throws on: " lead" has no forbidden character, but
// trimming would change it.
TEST(ProfileTest, HoldsValueSaysWhetherAValueComesBackUnchanged) {
  struct Case {
    std::string_view value;
    bool held;
  } cases[] = {
      {"/films/a, b c.avi", true}, {"", true},          {"two\nlines", false},           {"cr\r", false},
      {" lead", false},            {"trail\t", false}, {std::string_view("n\0", 2), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Profile::HoldsValue(c.value), c.held) << c.value;
    if (!c.held) continue;
    Profile p = Profile::Parse("");
    p.WriteString("S", "k", c.value);
    // The text is parsed again, so the value has to survive being written out as a line and not
    // just being kept in memory.
    EXPECT_EQ(Profile::Parse(p.Text()).GetString("S", "k", "absent"), c.value);
  }
}

TEST(ProfileTest, WhatIsWrittenReadsBackTheSameAfterSaveAndLoad) {
  const auto path = std::filesystem::path(std::getenv("MOSARO_CONFIG_DIR")) / "roundtrip" / "MOSARO.INI";
  // Removing the folder makes Load start from a missing file, which must give an empty profile,
  // and makes Save create the folder.
  std::filesystem::remove_all(path.parent_path());
  Profile p = Profile::Load(path);
  EXPECT_EQ(p.Text(), "");
  // Spaces around the section and key names are trimmed as well, so the later reads find them
  // under the bare names.
  p.WriteString(" Section ", " key ", "  spaced value, kept  ");
  p.WriteInt("Section", "n", 42);
  p.Save();
  const Profile back = Profile::Load(path);
  EXPECT_EQ(back.GetString("section", "KEY"), p.GetString("Section", "key"));
  EXPECT_EQ(back.GetString("section", "KEY"), "spaced value, kept");
  EXPECT_EQ(back.GetInt("Section", "n", 0), 42);
  EXPECT_EQ(back.Text(), p.Text());
}

TEST(ProfileTest, ALoadReadsTheWholeFileByteForByte) {
  const auto dir = std::filesystem::path(std::getenv("MOSARO_CONFIG_DIR")) / "whole";
  std::filesystem::create_directories(dir);
  // Longer than one read, with a last line without its line break.
  std::string text = "[Long]\r\n";
  for (int i = 0; text.size() < 50000; ++i) text += "Key" + std::to_string(i) + "=" + std::string(40, 'a' + i % 26) + "\r\n";
  text += "Last=end";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // Load opens the file.
  std::ofstream(dir / "MOSARO.INI", std::ios::binary) << text;
  const Profile back = Profile::Load(dir / "MOSARO.INI");
  // Comparing with Parse of the same bytes tests the loading alone, whatever line ends Text
  // produces.
  EXPECT_EQ(back.Text(), Profile::Parse(text).Text());
  EXPECT_EQ(back.GetString("Long", "Key0"), std::string(40, 'a'));
  EXPECT_EQ(back.GetString("Long", "Last"), "end");
  std::ofstream(dir / "EMPTY.INI", std::ios::binary);
  EXPECT_EQ(Profile::Load(dir / "EMPTY.INI").Text(), "");
}

TEST(ProfileTest, AFileThatCannotBeReadIsAnErrorNotAnEmptyProfile) {
  const auto dir = std::filesystem::path(std::getenv("MOSARO_CONFIG_DIR")) / "unreadable";
  std::filesystem::create_directories(dir);
  // A folder where the file should be cannot be read as a profile.
  std::filesystem::create_directories(dir / "MOSARO.INI");
  // On Linux a folder can be opened for reading and fails only at the read, so a failed read must
  // not be taken for the end of the file.
  EXPECT_THROW(Profile::Load(dir / "MOSARO.INI"), CFileException);
}

TEST(ProfileTest, TheProfileLivesInTheConfigFolder) {
  const char* saved = std::getenv("MOSARO_CONFIG_DIR");
  // The value is copied because a later setenv may invalidate the pointer that getenv returned.
  const std::string config = saved ? saved : "";
  setenv("MOSARO_CONFIG_DIR", "/tmp/mosaro-override", 1);
  EXPECT_EQ(ProfilePath(), std::filesystem::path("/tmp/mosaro-override/MOSARO.INI"));
  unsetenv("MOSARO_CONFIG_DIR");
  setenv("XDG_CONFIG_HOME", "/tmp/xdg", 1);
  EXPECT_EQ(ConfigDirectory(), std::filesystem::path("/tmp/xdg/mosaro"));
  unsetenv("XDG_CONFIG_HOME");
  const char* saved_home = std::getenv("HOME");
  const std::string home = saved_home ? saved_home : "";
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(ConfigDirectory(), std::filesystem::path("/home/someone/.config/mosaro"));
  // A relative XDG folder is ignored, as the XDG rules say.
  setenv("XDG_CONFIG_HOME", "relative/xdg", 1);
  EXPECT_EQ(ConfigDirectory(), std::filesystem::path("/home/someone/.config/mosaro"));
  unsetenv("XDG_CONFIG_HOME");
  // Without HOME (or with a relative one), the account's home folder: never
  // the current folder.
  for (const char* odd : {static_cast<const char*>(nullptr), "", "here"}) {
    if (odd) {
      setenv("HOME", odd, 1);
    } else {
      unsetenv("HOME");
    }
    const passwd* account = ::getpwuid(::getuid());
    ASSERT_TRUE(ConfigDirectory().is_absolute()) << ConfigDirectory();
    // The exact folder can be compared only when the account database gives an absolute home;
    // otherwise the check above, that the path is absolute, has to do.
    if (account && account->pw_dir && account->pw_dir[0] == '/') {
      EXPECT_EQ(ConfigDirectory(), std::filesystem::path(account->pw_dir) / ".config" / "mosaro");
    }
  }
  setenv("HOME", home.c_str(), 1);
  setenv("MOSARO_CONFIG_DIR", config.c_str(), 1);
}

}  // namespace
}  // namespace mosaro
