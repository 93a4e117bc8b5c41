/*
 * Checks how a caught exception becomes the single message box a user sees, or none at all. The
 * fixture puts a scripted UI in place, and Report sends an exception through ReportException and
 * returns the text that UI recorded. Table tests push cause codes and status values through
 * Report, while the later tests look at the UI directly to follow the release of the capture and
 * its order relative to the box.
 */
#include "core/exception_reporter.h"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <stdexcept>

#include "core/exceptions.h"
#include "core/interfaces/movie_file.h"
#include "tests/support/scripted_ui.h"

namespace mosaro {
namespace {

class ExceptionReporterTest : public ::testing::Test {
 protected:
  // LastPlayerError() hands out state that outlives the test, so a code left there could change
  // the text another test expects.
  void TearDown() override { LastPlayerError() = {}; }

  // The one text shown for the exception, or nullopt when nothing was shown.
  std::optional<std::string> Report(const std::exception& e) {
    // Several reports share ui_ within a test, so the count below must start from zero;
    // capture_releases is not reset and keeps adding up.
    ui_.shown.clear();
    ReportException(e);
    EXPECT_LE(ui_.shown.size(), 1u);
    if (ui_.shown.empty()) return std::nullopt;
    EXPECT_EQ(ui_.shown[0].style, kMbOk);
    return ui_.shown[0].text;
  }

  // Must stay above scope_: members are destroyed in reverse order, so the scope ends while the UI
  // it points to still exists.
  test::ScriptedUi ui_;
  ScopedUi scope_{&ui_};
};

struct CauseCase {
  int cause;
  std::optional<std::string> text;
};

TEST_F(ExceptionReporterTest, ArchiveCausesPickTheirTexts) {
  const CauseCase cases[] = {
      {1, "System reports an archive error."},
      {3, "Encountered an unexpected end of file while reading an archive."},
      {7, "Reading from an archive which is the incorrect version"},
      {0, std::nullopt},
      {8, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Report(CArchiveException(c.cause)), c.text) << c.cause;
}

TEST_F(ExceptionReporterTest, FileCausesPickTheirTexts) {
  const CauseCase cases[] = {
      {CFileException::kGeneric, "System reports a file error."},
      {CFileException::kFileNotFound, "File could not be found."},
      {CFileException::kSharingViolation, "Sharing violation.  Another application has locked out the file."},
      {CFileException::kEndOfFile, "Reached end of file unexpectedly."},
      {0, std::nullopt},
      {15, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Report(CFileException(c.cause, "/tmp/x")), c.text) << c.cause;
}

TEST_F(ExceptionReporterTest, KindsWithOneText) {
  EXPECT_EQ(Report(CMemoryException()), "Insufficient memory available to complete operation.");
  EXPECT_EQ(Report(std::bad_alloc()), "Insufficient memory available to complete operation.");
  EXPECT_EQ(Report(CNotSupportedException()), "Request for feature that is unsupported.");
  EXPECT_EQ(Report(CResourceException()), "Insufficient Windows resources to complete operation.");
  EXPECT_EQ(Report(std::runtime_error("x")), "Sorry, can't complete requested operation.");
}

TEST_F(ExceptionReporterTest, OleStatusByFacilityAndCode) {
  // The low 16 bits are the error and the bits above them the facility: 0x800E0107 splits into
  // facility 14 and error 0x0107.
  struct Case {
    std::uint32_t status;
    std::string text;
  } cases[] = {
      {0x80000008u, "The system is out of memory or other resources."},
      {0x80000001u, "Operation not Implemented"},
      {0x80000004u, "Object Corruption: Interface Not Available"},
      {0x00000001u, "Operation Not Completed"},
      {0x80044065u, "OLE Exception: Facility: 4, Error: 0x4065."},
      {0x800E0107u, "Animation Error: 0x0107."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Report(COleException(static_cast<HRESULT>(c.status))), c.text) << std::hex << c.status;
}

// 263 is 0x0107. A matching code with an empty text still falls back to the number, and code 264
// ignores the stored text.
TEST_F(ExceptionReporterTest, PlayerErrorTextIsUsedOnlyForItsOwnCode) {
  LastPlayerError() = {263, ""};
  EXPECT_EQ(Report(COleException(MakeFailure(kFacilityPlayer, 263))), "Animation Error: 0x0107.");
  LastPlayerError() = {263, "Codec missing"};
  EXPECT_EQ(Report(COleException(MakeFailure(kFacilityPlayer, 263))), "Animation Error: Codec missing");
  EXPECT_EQ(Report(COleException(MakeFailure(kFacilityPlayer, 264))), "Animation Error: 0x0108.");
}

TEST_F(ExceptionReporterTest, UserExceptionIsSilentButReleasesTheCapture) {
  try {
    ThrowIfFailed(E_ABORT);
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_EQ(Report(e), std::nullopt);
  }
  EXPECT_EQ(ui_.capture_releases, 1);
}

TEST_F(ExceptionReporterTest, CaptureIsReleasedBeforeTheBox) {
  struct OrderUi : test::ScriptedUi {
    int MessageBox(const std::string& t, const std::string& c, std::uint32_t s) override {
      releases_before_box = capture_releases;
      return ScriptedUi::MessageBox(t, c, s);
    }
    // -1 tells a box that never opened from one opened before any release, which would give 0.
    int releases_before_box = -1;
  } ui;
  ScopedUi scope(&ui);
  ReportException(CMemoryException());
  EXPECT_EQ(ui.releases_before_box, 1);
}

TEST_F(ExceptionReporterTest, ForeignExceptionsInFlightGetTheApology) {
  try {
    throw 42;
  } catch (...) {
    // An int has no std::exception base, so it can travel only as an exception_ptr, which must be
    // taken inside the handler.
    ReportException(std::current_exception());
  }
  ASSERT_EQ(ui_.shown.size(), 1u);
  EXPECT_EQ(ui_.shown[0].text, "Sorry, can't complete requested operation.");
  EXPECT_EQ(ui_.capture_releases, 1);
}

TEST(FormatResourceStringTest, KeepsAtMost99Characters) {
  std::string out;
  const std::string long_text(300, 'a');
  EXPECT_EQ(FormatResourceString(3729, out, long_text.c_str()), 99);
  // The prefix takes 17 characters, leaving room for 82 of the 300: 17 + 82 = 99.
  EXPECT_EQ(out, "Animation Error: " + std::string(82, 'a'));
  EXPECT_EQ(FormatResourceString(3731, out, 4, 0x4065u), 42);
  EXPECT_EQ(out, "OLE Exception: Facility: 4, Error: 0x4065.");
}

}  // namespace
}  // namespace mosaro
