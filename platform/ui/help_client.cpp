/*
 * Turns the program's help ids and menu commands into requests for an attached help driver.
 * WinHelp looks up the context of an id and passes it through MapHelpRequest to SendHelpRequest,
 * which does the sending; init and terminate requests go to the driver directly. Without a driver
 * nothing is sent and the calls that return a value give 0. The error boxes, for a failed start or
 * on a caller's demand, share one helper that limits their texts.
 */
#include "platform/ui/help_client.h"

#include <algorithm>
#include <utility>

#include "core/message_table.h"
#include "core/ui_services.h"

namespace mosaro::ui {
namespace {

// The help ids the program's commands and dialogs give, with the driver's
// context numbers; the first row of a key wins.
constexpr std::pair<std::uint32_t, std::uint32_t> kHelpContexts[] = {
    {0x17531, 1200},  // Edit > Undo
    {57600, 1100},    // File > New
    {57601, 1101},    // File > Open
    {57664, 1808},    // Help > About
    {127, 127},
    {0x2007F, 127},
};

constexpr std::pair<int, std::int32_t> kMenuKinds[] = {
    {30132, kHelpContents}, {57666, kHelpIndex},    {57670, kHelpIndex},      {30133, kHelpSearch},
    {30139, kHelpOverview}, {30135, kHelpHowTo},    {30136, kHelpNotes},      {30138, kHelpGlossary},
    {32977, kHelpUsingHelp}, {33073, kHelpBookmarks}, {33072, kHelpKeywords},
};

constexpr unsigned kHelpCaption = 3005;
constexpr unsigned kTooManyInstances = 3006;
constexpr unsigned kCannotInitialize = 3001;
constexpr std::size_t kMaxHelpText = 128;
constexpr std::uint32_t kMbIconExclamationBox = 0x0030;

void ShowHelpBox(unsigned text_id, unsigned caption_id, std::uint32_t box_type) {
  const auto limited = [](std::string_view text) { return std::string(text.substr(0, kMaxHelpText)); };
  Ui().MessageBox(limited(LoadMessageText(text_id)), limited(LoadMessageText(caption_id)), box_type);
}

}  // namespace

// Writes the integers low byte first by shifting, so the layout does not depend on the host's byte
// order. Context 1200 (0x04B0) puts B0 at offset 8 and 04 at offset 9. Byte 7 and bytes 12 to 15
// keep the zeros of the initialiser.
std::array<std::uint8_t, 16> HelpRequestRecord::Bytes() const {
  std::array<std::uint8_t, 16> bytes{};
  const auto put16 = [&](std::size_t at, std::uint16_t v) {
    bytes[at] = static_cast<std::uint8_t>(v);
    bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  put16(0, version);
  put16(2, instance);
  put16(4, main_window);
  bytes[6] = static_cast<std::uint8_t>(letter);
  for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<std::uint8_t>(context >> (8 * i));
  return bytes;
}

unsigned HelpCaptionId(char letter) {
  switch (letter) {
    case 'A': case 'a': return 3002;
    case 'C': case 'c': return 3003;
    case 'B': case 'b': return 3004;
    default: return 3005;
  }
}

// A result of 0 means no row matched; WinHelp still sends the request with that 0 as its context.
std::uint32_t LookupHelpContext(std::uint32_t key) {
  for (const auto& [row_key, context] : kHelpContexts) {
    if (row_key == key) return context;
  }
  return 0;
}

std::int32_t HelpMenuKind(int command) {
  for (const auto& [id, kind] : kMenuKinds) {
    if (id == command) return kind;
  }
  // Not 0, since 0 is itself a request kind, kHelpForContext.
  return -1;
}

std::int32_t HelpClient::StartHelpDriver(std::uint16_t instance, std::uint16_t main_window, char letter) {
  if (!driver_) return 0;
  const std::int32_t result = driver_->Send(HelpMessage::kInit, 0, {1, instance, main_window, letter, 0});
  // Only positive answers count as failures here; zero and negative ones go back to the caller
  // without a box.
  if (result > 0) {
    ShowHelpBox(result == 1 ? kTooManyInstances : kCannotInitialize, kHelpCaption, kMbIconExclamationBox);
  }
  return result;
}

void HelpClient::TerminateHelpDriver(std::uint16_t instance, std::uint16_t main_window, char letter) {
  if (driver_) driver_->Send(HelpMessage::kTerminate, 0, {1, instance, main_window, letter, 0});
}

std::int32_t HelpClient::MapHelpRequest(std::int32_t kind, std::uint32_t context, std::uint16_t instance,
                                        std::uint16_t main_window) {
  // Only 1 and 4 are renumbered. Kinds already in the driver's numbering, such as the 21 that
  // WinHelp passes or the menu kinds from 23 up, go through unchanged.
  if (kind == 1) kind = kHelpContextRequest;
  if (kind == 4) kind = kHelpKind4Request;
  return SendHelpRequest(kind, context, instance, main_window, 'A');
}

std::int32_t HelpClient::SendHelpRequest(std::int32_t kind, std::uint32_t context, std::uint16_t instance,
                                         std::uint16_t main_window, char letter) {
  if (!driver_) return 0;
  return driver_->Send(HelpMessage::kHelp, kind, {1, instance, main_window, letter, context});
}

std::int32_t HelpClient::WinHelp(std::uint32_t data, std::uint32_t command, std::uint16_t instance,
                                 std::uint16_t main_window) {
  const std::int32_t kind = command == kHelpContextCommand ? kHelpContextRequest : kHelpForContext;
  // 0x17531 is 95537, below the limit, so it is looked up whole and gives 1200. 0x2007F is 131199,
  // above it, so it is cut to 0x7F = 127 and matches the row for 127.
  const std::uint32_t key = data > 110000 ? (data & 0xFFFF) : data;
  return MapHelpRequest(kind, LookupHelpContext(key), instance, main_window);
}

void ShowHelpError(unsigned text_id, char letter, std::uint32_t box_type) {
  ShowHelpBox(text_id, HelpCaptionId(letter), box_type);
}

}  // namespace mosaro::ui
