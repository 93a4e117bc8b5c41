#pragma once
// What the user is told when an exception reaches the catch frame of a user
// action: one message box chosen by the exception's kind and details, shown
// through UiServices after the mouse capture is released.
//
// Order of the tests: archive cause (3714-3720), file cause (3700-3713),
// memory (3722; std::bad_alloc counts as memory), not supported (3721), OLE
// status (player facility 3729/3730, then 3728, 3726, 3725, 3724 or 3731),
// resource (3723), user (silent); anything else gets a fixed apology. Causes
// outside the tables show nothing.

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "core/message_table.h"
#include "core/ui_services.h"

namespace mosaro {

void ReportException(const std::exception& error);
// For catch (...) frames: reports the exception in flight.
void ReportException(std::exception_ptr error);

// Formats the string-table text `id` with printf-style arguments into a buffer
// of `capacity` bytes (so at most capacity - 1 characters); returns the length.
template <class... Args>
int FormatMessageText(unsigned id, std::string& out, std::size_t capacity, Args... args) {
  const std::string format(LoadMessageText(id));
  std::string buffer(capacity, '\0');
  int length = 0;
  if constexpr (sizeof...(Args) == 0) {
    length = static_cast<int>(format.copy(buffer.data(), capacity - 1));
  } else {
    length = std::snprintf(buffer.data(), capacity, format.c_str(), args...);
    if (length < 0) length = 0;
    if (static_cast<std::size_t>(length) >= capacity) length = static_cast<int>(capacity - 1);
  }
  buffer.resize(static_cast<std::size_t>(length));
  out = std::move(buffer);
  return length;
}

// The text `id` formatted with the arguments, at most 99 characters.
template <class... Args>
int FormatResourceString(unsigned id, std::string& out, Args... args) {
  return FormatMessageText(id, out, 100, args...);
}

// Shows the text `id`, formatted into at most 199 characters, with an OK button.
template <class... Args>
void ShowResourceMessage(unsigned id, Args... args) {
  std::string text;
  FormatMessageText(id, text, 200, args...);
  Ui().MessageBox(text, {}, kMbOk);
}

}  // namespace mosaro
