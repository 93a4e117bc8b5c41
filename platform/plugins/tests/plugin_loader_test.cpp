/*
 * Runs the plug-in loader on compiled fixture libraries and compares what gets registered and what
 * gets reported. Fixtures fills a private directory, Load scans it with a recording registration
 * and a collecting sink, and both lists come back as plain data. Changes of permissions or added
 * files must come between those two steps, since the scan sees the directory as it stands then.
 * The last tests go past the scan and call the lower functions directly.
 */
#include "platform/plugins/plugin_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include <filesystem>
#include <string>
#include <vector>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "platform/plugins/abi/ink_abi.h"
#include "tests/support/plugin_directory.h"

namespace mosaro {
namespace {

namespace fs = std::filesystem;

// Stores copies of what it is handed, so that the calls can still be compared after LoadPlugins
// has returned. The class id and the first 16-bit number are dropped.
class CRecordingRegistration : public CComObject<IPluginRegistration> {
 public:
  struct Call {
    Guid category;
    std::string name;
    std::string key;
    std::string data;
  };
  HRESULT RegisterPluginClass(const Guid& category, const char* name, const char* key, const Guid&, std::int16_t,
                              std::uint16_t size, const void* data) noexcept override {
    // The explicit size keeps NUL bytes inside the data. Null data is recorded as empty text, so
    // that no string is built from a null pointer.
    calls.push_back({category, name, key, data ? std::string(static_cast<const char*>(data), size) : ""});
    return S_OK;
  }
  std::vector<Call> calls;
};

// A private copy of the named fixture libraries.
test::PluginDirectory Fixtures(const std::vector<std::string>& names) {
  std::vector<std::string> files;
  for (const std::string& name : names) files.push_back(std::string(PLUGIN_FIXTURES) + "/" + name + ".ink");
  return test::PluginDirectory(files);
}

struct Loaded {
  std::vector<CRecordingRegistration::Call> calls;
  std::vector<std::string> reports;
};

Loaded Load(const std::string& directory) {
  ComPtr<CRecordingRegistration> registration(NewComObject<CRecordingRegistration>());
  Loaded loaded;
  LoadPlugins(registration.get(), directory, "*.ink", [&](const std::string& m) { loaded.reports.push_back(m); });
  // Copied out because the registration goes away with its ComPtr when Load returns.
  loaded.calls = registration->calls;
  return loaded;
}

// Five libraries give three reports in name order. Both calls come from "registers", and "skipped"
// leaves no trace because its Initialize answers S_FALSE.
TEST(PluginLoader, RegistersGoodLibrariesAndReportsEachBadOneOnce) {
  auto dir = Fixtures({"bad_class_id", "init_fails", "no_entry", "registers", "skipped"});
  Loaded loaded = Load(dir.Path());

  // Stops the test here on a wrong count, since the next lines index the list.
  ASSERT_EQ(loaded.calls.size(), 2u);
  EXPECT_EQ(loaded.calls[0].category, kInkCategory);
  EXPECT_EQ(loaded.calls[0].name, "Fixture Ink");
  EXPECT_EQ(loaded.calls[0].key, "fixture");
  // Length 7 takes in the literal's closing NUL, which the fixture passes as part of its data.
  EXPECT_EQ(loaded.calls[0].data, std::string("set-up", 7));
  EXPECT_EQ(loaded.calls[1].name, "Other");
  EXPECT_EQ(loaded.reports, (std::vector<std::string>{
                                dir.File("bad_class_id.ink") + ": This file is not a plug-in.",
                                dir.File("init_fails.ink") + ": OLE error: Facility 4, code 0x1234.",
                                dir.File("no_entry.ink") + ": This file is not a plug-in.",
                            }));
}

// "registers" is loaded first by name. If its component were used again for "twin", its two calls
// would come twice and code 0x5678 would not be reported.
TEST(PluginLoader, EachLibraryIsAskedForItsOwnComponent) {
  auto dir = Fixtures({"registers", "twin"});
  Loaded loaded = Load(dir.Path());
  EXPECT_EQ(loaded.calls.size(), 2u);
  EXPECT_EQ(loaded.reports,
            std::vector<std::string>{dir.File("twin.ink") + ": OLE error: Facility 4, code 0x5678."});
}

TEST(PluginLoader, AFileThatIsNoLibraryIsReportedWithTheLoaderError) {
  auto dir = Fixtures({"registers"});
  fs::path junk = fs::path(dir.Path()) / "junk.ink";
  { std::FILE* f = std::fopen(junk.c_str(), "w"); std::fputs("not a library", f); std::fclose(f); }
  // Sets the mode regardless of the umask: a group-writable file would be refused for its
  // permissions before the library loader saw it.
  chmod(junk.c_str(), 0644);
  fs::path other = fs::path(dir.Path()) / "notes.txt";
  // A good library under a name outside "*.ink": were it loaded, there would be four calls instead
  // of two.
  fs::copy_file(dir.File("registers.ink"), other);

  Loaded loaded = Load(dir.Path());
  EXPECT_EQ(loaded.calls.size(), 2u);
  ASSERT_EQ(loaded.reports.size(), 1u);
  // Calling rfind with position 0 tests for a prefix. The system's own error text in the middle
  // varies, so just the fixed parts around it are compared.
  EXPECT_EQ(loaded.reports[0].rfind(junk.string() + ": The error ", 0), 0u) << loaded.reports[0];
  EXPECT_NE(loaded.reports[0].find("occurred while loading the plug-in."), std::string::npos);
}

TEST(PluginLoader, FilesAndDirectoriesOthersMayChangeAreSkippedAndReported) {
  {
    auto dir = Fixtures({"registers", "skipped"});
    // 0664 adds write permission for the group alone, which is enough for a refusal.
    chmod(dir.File("registers.ink").c_str(), 0664);
    Loaded loaded = Load(dir.Path());
    EXPECT_TRUE(loaded.calls.empty());
    EXPECT_EQ(loaded.reports, (std::vector<std::string>{dir.File("registers.ink") +
                                                        ": The plug-in is not loaded, because users other than its "
                                                        "owner may change it."}));
  }
  {
    auto dir = Fixtures({"registers"});
    // The directory is refused as a whole, so the one report names it and not the file inside.
    chmod(dir.Path().c_str(), 0777);
    Loaded loaded = Load(dir.Path());
    EXPECT_TRUE(loaded.calls.empty());
    ASSERT_EQ(loaded.reports.size(), 1u);
    EXPECT_EQ(loaded.reports[0].rfind(dir.Path() + ": The plug-in is not loaded", 0), 0u);
  }
}

TEST(PluginLoader, AMissingDirectoryLoadsNothingQuietly) {
  Loaded loaded = Load(std::string(MOSARO_BINARY_DIR) + "/no such plug-in directory");
  EXPECT_TRUE(loaded.calls.empty());
  EXPECT_TRUE(loaded.reports.empty());
}

TEST(PluginLoader, InitializeAnsweringFalseHandsOutNoComponent) {
  auto dir = Fixtures({"skipped", "registers"});
  std::vector<std::string> reports;
  auto sink = [&](const std::string& m) { reports.push_back(m); };
  ComPtr<IPluginLibrary> component;
  // S_FALSE counts as success in COM, so the pointer is checked apart from the status. This call
  // comes first, while component is still empty.
  EXPECT_EQ(RegisterPluginLibrary(dir.File("skipped.ink"), component.Out(), sink), S_FALSE);
  EXPECT_FALSE(component);
  EXPECT_EQ(RegisterPluginLibrary(dir.File("registers.ink"), component.Out(), sink), S_OK);
  EXPECT_TRUE(component);
  EXPECT_TRUE(reports.empty());
}

TEST(PluginLoader, PluginDirectoryIsRelativeToTheProgram) {
  struct Case {
    const char* directory;
    const char* program;
    const char* expected;
  };
  // The parts are joined without tidying: "../share/inks" keeps its dots in the result.
  const Case cases[] = {
      {"inks", "/opt/mosaro/bin/mosaro", "/opt/mosaro/bin/inks"},
      {"/usr/lib/mosaro/inks", "/opt/mosaro/bin/mosaro", "/usr/lib/mosaro/inks"},
      {"../share/inks", "/opt/mosaro/bin/mosaro", "/opt/mosaro/bin/../share/inks"},
      {"Ink Folder", "/opt/With Space/mosaro", "/opt/With Space/Ink Folder"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakePluginDirectory(c.directory, c.program), c.expected) << c.directory;
}

TEST(PluginLoader, MessagesKeepPathsOfAnyLength) {
  // The path has 1 + 300 + 4 = 305 characters.
  std::string path = "/" + std::string(300, 'p') + ".ink";
  EXPECT_EQ(ReportPluginError(106, path), path + ": This file is not a plug-in.");
  // In 0x800F0102 the facility is 0x00F, or 15, and the low 16 bits are the code 0x0102.
  EXPECT_EQ(ReportPluginError(109, path, {}, static_cast<HRESULT>(0x800F0102u)),
            path + ": OLE error: Facility 15, code 0x0102.");
}

}  // namespace
}  // namespace mosaro
