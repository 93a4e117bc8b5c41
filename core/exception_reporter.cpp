/*
 * Turns an exception into at most one message box. The exception's dynamic type picks the branch,
 * and its cause or status then picks the text. The exception_ptr overload recovers the type by
 * rethrowing and hands standard exceptions to the other overload.
 */
#include "core/exception_reporter.h"

#include <new>

#include "core/exceptions.h"
#include "core/interfaces/movie_file.h"

namespace mosaro {
namespace {

// First string id of each cause table; causes are numbered from 1.
constexpr unsigned kFirstFileText = 3700;
constexpr int kFileCauses = 14;
// Follows directly on the file texts: file cause 14 maps to 3713, archive cause 1 to 3714. Adding
// a file cause would run into this table.
constexpr unsigned kFirstArchiveText = 3714;
constexpr int kArchiveCauses = 7;

void ShowCause(unsigned first_text, int causes, int cause) {
  // The range check keeps an unknown cause from picking a text of another table; file cause 3
  // gives 3702.
  if (cause >= 1 && cause <= causes) ShowResourceMessage(first_text + static_cast<unsigned>(cause - 1));
}

void ShowOleStatus(HRESULT status) {
  const int facility = StatusFacility(status);
  const int code = StatusCode(status);
  if (facility == kFacilityPlayer) {
    const PlayerError& last = LastPlayerError();
    // The recorded text is used only if its code matches this status, so the text of a different
    // player error is not shown; otherwise the user gets the bare code.
    if (last.code == code && !last.text.empty()) {
      ShowResourceMessage(3729, last.text.c_str());
    } else {
      ShowResourceMessage(3730, static_cast<unsigned>(code));
    }
    return;
  }
  switch (static_cast<std::uint32_t>(status)) {
    case 0x80000008u:
      ShowResourceMessage(3728);
      break;
    case 0x80000001u:
      ShowResourceMessage(3726);
      break;
    case 0x80000004u:
      ShowResourceMessage(3725);
      break;
    case 0x00000001u:
      ShowResourceMessage(3724);
      break;
    default:
      ShowResourceMessage(3731, facility, static_cast<unsigned>(code));
      break;
  }
}

void ShowApology() { Ui().MessageBox("Sorry, can't complete requested operation.", {}, kMbOk); }

}  // namespace

void ReportException(const std::exception& error) {
  // Runs before the type tests, so the capture is released even when no box follows.
  Ui().ReleaseCapture();
  if (auto* archive = dynamic_cast<const CArchiveException*>(&error)) {
    ShowCause(kFirstArchiveText, kArchiveCauses, archive->GetCause());
  } else if (auto* file = dynamic_cast<const CFileException*>(&error)) {
    ShowCause(kFirstFileText, kFileCauses, file->GetCause());
  } else if (dynamic_cast<const CMemoryException*>(&error) || dynamic_cast<const std::bad_alloc*>(&error)) {
    ShowResourceMessage(3722);
  } else if (dynamic_cast<const CNotSupportedException*>(&error)) {
    ShowResourceMessage(3721);
  } else if (auto* ole = dynamic_cast<const COleException*>(&error)) {
    ShowOleStatus(ole->GetStatus());
  } else if (dynamic_cast<const CResourceException*>(&error)) {
    ShowResourceMessage(3723);
  } else if (!dynamic_cast<const CUserException*>(&error)) {
    ShowApology();
  }
}

void ReportException(std::exception_ptr error) {
  try {
    // Rethrowing needs a non-null pointer; std::rethrow_exception has no defined behaviour for
    // null.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    ReportException(e);
  } catch (...) {
    // Objects not derived from std::exception never reach the other overload, so the capture is
    // released here as well.
    Ui().ReleaseCapture();
    ShowApology();
  }
}

}  // namespace mosaro
