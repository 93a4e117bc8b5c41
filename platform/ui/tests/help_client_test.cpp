/*
 * Checks the help client with a recording driver in place of a real one and a script in place of
 * message boxes. The client turns a request number into a kind and a context and sends them to the
 * attached driver, where the test reads them back. The driver's answer travels the other way, and
 * some answers to a start request also bring up an error box.
 */
#include "platform/ui/help_client.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/scripted_ui.h"

namespace mosaro::ui {
namespace {

class RecordingDriver final : public HelpDriver {
 public:
  struct Sent {
    HelpMessage message;
    std::int32_t kind;
    HelpRequestRecord record;
  };
  std::int32_t Send(HelpMessage message, std::int32_t kind, const HelpRequestRecord& record) override {
    sent.push_back({message, kind, record});
    return answer;
  }
  std::vector<Sent> sent;
  std::int32_t answer = 0;
};

// The client comes last so that it goes away before the driver it is attached to, and the script
// is in place before either is built.
class HelpClientTest : public ::testing::Test {
 protected:
  test::ScriptedUi ui_;
  ScopedUi scoped_{&ui_};
  RecordingDriver driver_;
  HelpClient client_;
};

TEST_F(HelpClientTest, TheRecordsBytes) {
  const HelpRequestRecord record{1, 0x1234, 0xBEEF, 'A', 0x00112233};
  // Numbers are stored low byte first: 0x1234 gives 34 12, and the context 0x00112233 gives 33 22
  // 11 00. The letter is followed by a zero, and four more zeros fill the record to 16 bytes.
  const std::array<std::uint8_t, 16> expected = {1, 0, 0x34, 0x12, 0xEF, 0xBE, 'A', 0, 0x33, 0x22, 0x11, 0, 0, 0, 0, 0};
  EXPECT_EQ(record.Bytes(), expected);
}

TEST_F(HelpClientTest, WithoutADriverNothingIsSentAndStartingAnswersZero) {
  EXPECT_EQ(client_.StartHelpDriver(1, 2, 'A'), 0);
  EXPECT_EQ(client_.WinHelp(0x1E100, 0, 1, 2), 0);
  client_.TerminateHelpDriver(1, 2, 'A');
  EXPECT_TRUE(ui_.shown.empty());
}

TEST_F(HelpClientTest, ContextMapping) {
  struct Case {
    std::uint32_t data;
    std::uint32_t command;
    std::int32_t kind;
    std::uint32_t context;
  };
  // 0x1E100 is 0x10000 plus 57600 and 0x2007F is 0x20000 plus 127; the added part does not show in
  // the context. 127 passes through as it is, while 99999 ends as 0. Command 1 changes the kind to
  // 21.
  const Case cases[] = {
      {0x1E100, 0, 0, 1100},   // File New through the class library: 57600
      {0x17531, 1, 21, 1200},  // Undo, context help
      {57601, 0, 0, 1101},     {57664, 0, 0, 1808}, {127, 0, 0, 127},
      {0x2007F, 0, 0, 127},    {99999, 0, 0, 0},
  };
  client_.AttachDriver(&driver_);
  for (const Case& c : cases) {
    driver_.sent.clear();
    client_.WinHelp(c.data, c.command, 5, 6);
    ASSERT_EQ(driver_.sent.size(), 1u);
    EXPECT_EQ(driver_.sent[0].message, HelpMessage::kHelp);
    EXPECT_EQ(driver_.sent[0].kind, c.kind) << c.data;
    EXPECT_EQ(driver_.sent[0].record.context, c.context) << c.data;
    EXPECT_EQ(driver_.sent[0].record.letter, 'A');
    EXPECT_EQ(driver_.sent[0].record.instance, 5);
    EXPECT_EQ(driver_.sent[0].record.main_window, 6);
  }
}

TEST_F(HelpClientTest, RequestKindsOneAndFourAreMapped) {
  client_.AttachDriver(&driver_);
  client_.MapHelpRequest(1, 0, 0, 0);
  client_.MapHelpRequest(4, 0, 0, 0);
  client_.MapHelpRequest(HelpMenuKind(30133), 0, 0, 0);
  ASSERT_EQ(driver_.sent.size(), 3u);
  EXPECT_EQ(driver_.sent[0].kind, 21);
  EXPECT_EQ(driver_.sent[1].kind, 22);
  EXPECT_EQ(driver_.sent[2].kind, kHelpSearch);
  EXPECT_EQ(HelpMenuKind(57670), kHelpIndex);
  EXPECT_EQ(HelpMenuKind(30137), -1);
}

TEST_F(HelpClientTest, InitAnswersAndTheirBoxes) {
  struct Case {
    std::int32_t answer;
    const char* box;  // null: none
  };
  // Answers 1 and 5 bring up a box, 0 and -1 stay silent. The caller gets the driver's answer
  // unchanged in all four cases.
  const Case cases[] = {
      {1, "Too many instances of  Mosaro Help are running.  Close 1 or more help sessions."},
      {5, "Can't initialize Help System.  Try reinstalling or call tech support."},
      {0, nullptr},
      {-1, nullptr},
  };
  client_.AttachDriver(&driver_);
  for (const Case& c : cases) {
    ui_.shown.clear();
    driver_.sent.clear();
    driver_.answer = c.answer;
    EXPECT_EQ(client_.StartHelpDriver(1, 2, 'A'), c.answer);
    ASSERT_EQ(driver_.sent.size(), 1u);
    EXPECT_EQ(driver_.sent[0].message, HelpMessage::kInit);
    EXPECT_EQ(driver_.sent[0].record.context, 0u);
    if (c.box) {
      ASSERT_EQ(ui_.shown.size(), 1u);
      EXPECT_EQ(ui_.shown[0].text, c.box);
      EXPECT_EQ(ui_.shown[0].caption, "Mosaro Help");
    } else {
      EXPECT_TRUE(ui_.shown.empty());
    }
  }
}

TEST_F(HelpClientTest, CaptionsByLetter) {
  EXPECT_EQ(HelpCaptionId('A'), 3002u);
  EXPECT_EQ(HelpCaptionId('a'), 3002u);
  EXPECT_EQ(HelpCaptionId('c'), 3003u);
  EXPECT_EQ(HelpCaptionId('B'), 3004u);
  EXPECT_EQ(HelpCaptionId('x'), 3005u);
  // The letter picks the caption: C gives Cuewriter here, where A gave Help in the start test.
  ShowHelpError(3001, 'C', 0);
  ASSERT_EQ(ui_.shown.size(), 1u);
  EXPECT_EQ(ui_.shown[0].caption, "Mosaro Cuewriter");
}

}  // namespace
}  // namespace mosaro::ui
