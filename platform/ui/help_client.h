#pragma once
// The help layer: the client side of the help driver, a separate program that
// shows help. No such program exists here, so by default the layer answers as
// an absent driver does: it is never found or started, starting help answers
// 0 and every request is dropped. A driver can be attached (tests attach a
// recording one); requests then reach it exactly as they would reach the
// driver's window.
//
// Each request carries a 16-byte record (little-endian): version 1 (2 bytes),
// the client's instance and main-window handles (2 bytes each), the client
// letter ('A' for this program), a reserved 0 byte, the help context (4 bytes,
// 0 in init and terminate requests) and 4 reserved 0 bytes.

#include <array>
#include <cstdint>
#include <string>

namespace mosaro::ui {

struct HelpRequestRecord {
  std::uint16_t version = 1;
  std::uint16_t instance = 0;
  std::uint16_t main_window = 0;
  char letter = 'A';
  std::uint32_t context = 0;

  std::array<std::uint8_t, 16> Bytes() const;
};

// The messages registered with the driver, in their registration order.
enum class HelpMessage { kHelp, kStatus, kAction, kInit, kTerminate };

// The driver's window, as the client sends to it.
class HelpDriver {
 public:
  virtual ~HelpDriver() = default;
  // The driver's answer to a message with its word parameter and record.
  virtual std::int32_t Send(HelpMessage message, std::int32_t kind, const HelpRequestRecord& record) = 0;
};

// Request kinds (the word parameter of the help message).
inline constexpr std::int32_t kHelpForContext = 0;
inline constexpr std::int32_t kHelpContextRequest = 21;
inline constexpr std::int32_t kHelpKind4Request = 22;
inline constexpr std::int32_t kHelpContents = 23;
inline constexpr std::int32_t kHelpIndex = 24;
inline constexpr std::int32_t kHelpSearch = 25;
inline constexpr std::int32_t kHelpOverview = 26;
inline constexpr std::int32_t kHelpHowTo = 27;
inline constexpr std::int32_t kHelpNotes = 28;
inline constexpr std::int32_t kHelpGlossary = 29;
inline constexpr std::int32_t kHelpUsingHelp = 30;
inline constexpr std::int32_t kHelpBookmarks = 31;
inline constexpr std::int32_t kHelpKeywords = 32;

// The platform's "context" help command.
inline constexpr std::uint32_t kHelpContextCommand = 1;

// The caption string id of a client letter's error boxes: 'A'/'a' 3002,
// 'C'/'c' 3003, 'B'/'b' 3004, any other 3005.
unsigned HelpCaptionId(char letter);

// The driver context of a help id: the first row of the table with that key,
// or 0.
std::uint32_t LookupHelpContext(std::uint32_t key);

// The help kind of a Help-menu command, or -1 for a command that is none.
std::int32_t HelpMenuKind(int command);

class HelpClient {
 public:
  // Attaches the driver's window (not owned); null detaches it.
  void AttachDriver(HelpDriver* driver) { driver_ = driver; }
  bool DriverExists() const { return driver_ != nullptr; }

  // Finds the driver and sends the init request. A positive answer shows an
  // error box (exclamation, caption 3005): 1 gives 3006, others 3001. Answers
  // the driver's answer, or 0 when there is no driver.
  std::int32_t StartHelpDriver(std::uint16_t instance, std::uint16_t main_window, char letter);
  void TerminateHelpDriver(std::uint16_t instance, std::uint16_t main_window, char letter);
  // Kind 1 is sent as 21 and kind 4 as 22, with the client letter 'A'.
  std::int32_t MapHelpRequest(std::int32_t kind, std::uint32_t context, std::uint16_t instance,
                              std::uint16_t main_window);
  std::int32_t SendHelpRequest(std::int32_t kind, std::uint32_t context, std::uint16_t instance,
                               std::uint16_t main_window, char letter);
  // The application's help call: context help for the "context" command, else
  // help for a context; an id above 110000 is looked up by its low 16 bits.
  std::int32_t WinHelp(std::uint32_t data, std::uint32_t command, std::uint16_t instance, std::uint16_t main_window);

 private:
  HelpDriver* driver_ = nullptr;
};

// The error box of the help client: the caption for the letter and the text,
// each at most 128 characters.
void ShowHelpError(unsigned text_id, char letter, std::uint32_t box_type);

}  // namespace mosaro::ui
