// Stories from outside (the "text" block of a pasted object, a macro or a
// movie's objects): any block the reader accepts must format and lay out
// without a crash, every item must lie within reach of the frame, and its
// stored form must read back.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/text/story.h"
#include "platform/text/text_engine.h"

// fontconfig keeps what it builds while reading its configuration for the
// life of the process (as scripts/sanitizers/lsan.supp says for the tests).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mosaro;
  if (size < 2) return 0;
  // The first two bytes choose the frame's width and mode.
  const double width = 20.0 + data[0] * 2;
  const bool one_line = (data[1] & 1) != 0;
  Story story;
  if (!Story::Parse(std::span(data + 2, size - 2), &story, nullptr)) return 0;
  TextEngine engine;
  engine.SetStory(story);
  StoryAttributes frame;
  frame.width = width + 20.0;
  frame.height = 100.0;
  frame.inset_left = frame.inset_top = frame.inset_right = 10.0;
  frame.mode = one_line ? kStoryOneLine : kStoryWrapLines;
  engine.SetStoryAttributes(frame);
  engine.EnumerateLayout([](const LayoutItem& item) {
    if (!std::isfinite(item.left) || !std::isfinite(item.top) || !std::isfinite(item.right) ||
        !std::isfinite(item.bottom) || item.right < item.left - 1e-6)
      std::abort();
    return true;
  });
  Story again;
  if (!Story::Parse(story.Serialize(), &again, nullptr)) std::abort();
  return 0;
}
