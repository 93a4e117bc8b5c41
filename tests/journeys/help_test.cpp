// Help through the real main window: F1 on a movie view, Help > Contents and
// a dialog's Help button each open their page of the user guide, and the page
// is there.

#include <QAbstractButton>
#include <QDialog>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QUrl>

#include <vector>

#include "app/help_pages.h"
#include "tests/journeys/journey.h"

namespace mosaro::test {
namespace {

constexpr CommandId kHelpContents = 30132, kDefineGrid = 30095;

class HelpJourney : public Journey {
 protected:
  HelpJourney() {
    SetHelpUrlOpener([this](const QUrl& url) {
      opened_.push_back(url);
      return true;
    });
  }
  ~HelpJourney() override { SetHelpUrlOpener({}); }

  // The one page opened since the last call: a file of the guide that exists.
  QUrl OnlyOpened() {
    EXPECT_EQ(opened_.size(), 1u);
    const QUrl url = opened_.empty() ? QUrl() : opened_.back();
    opened_.clear();
    EXPECT_TRUE(url.isLocalFile()) << url.toString().toStdString();
    EXPECT_TRUE(QFileInfo(url.toLocalFile()).isFile()) << url.toString().toStdString();
    return url;
  }

  std::vector<QUrl> opened_;
};

TEST_F(HelpJourney, F1ContentsAndADialogsHelpButtonOpenTheirPages) {
  ASSERT_NE(OpenTestPattern(), nullptr);

  PressKey(Qt::Key_F1);
  Settle();
  EXPECT_EQ(OnlyOpened().fileName(), "index.html");

  ASSERT_TRUE(PickMenuItem(kHelpContents));
  EXPECT_EQ(OnlyOpened().fileName(), "index.html");

  AnswerNextDialog([](QDialog& dialog) {
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
      if (button->text() == "&Help") button->click();
    }
    dialog.reject();
  });
  ASSERT_TRUE(PickMenuItem(kDefineGrid));
  ASSERT_TRUE(DialogWasAnswered());
  const QUrl grid = OnlyOpened();
  EXPECT_EQ(grid.fileName(), "dialogs.html");
  EXPECT_EQ(grid.fragment(), "d199");
}

TEST(HelpPages, EveryIdFormOfACommandOrDialogNamesItsPage) {
  struct Case {
    std::uint32_t id;
    const char* page;
  };
  const Case cases[] = {
      {30001, "menus.html#c30001"},          // a command
      {0x10000 + 30001, "menus.html#c30001"},  // the same with the command offset
      {199, "dialogs.html#d199"},            // a dialog template
      {0x20000 + 199, "dialogs.html#d199"},  // with the dialog offset
      {58075, "tools.html#t58075"},          // a tool
      {30132, "index.html"},                 // Help > Contents
      {12345, "index.html"},                 // no page of its own
  };
  for (const Case& c : cases) EXPECT_EQ(HelpPageFor(c.id), c.page) << c.id;
}

// A broken link in the table would open a missing page or land at its top.
TEST(HelpPages, EveryPageOfTheTableIsInTheGuideWithItsAnchor) {
  const QString folder = HelpFolder();
  ASSERT_FALSE(folder.isEmpty());
  for (const std::string& page : AllHelpPages()) {
    const QString name = QString::fromStdString(page);
    const qsizetype hash = name.indexOf(u'#');
    QFile file(folder + u'/' + (hash < 0 ? name : name.left(hash)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page;
    if (hash >= 0) {
      const QByteArray anchor = "id=\"" + name.mid(hash + 1).toUtf8() + "\"";
      EXPECT_TRUE(file.readAll().contains(anchor)) << page;
    }
  }
}

// Every picture a page shows is in the guide's folder, with a text for
// readers who cannot see it.
TEST(HelpPages, EveryPictureOfTheGuideIsThereWithItsAltText) {
  const QString folder = HelpFolder();
  ASSERT_FALSE(folder.isEmpty());
  const QRegularExpression image(R"re(<img\b[^>]*>)re");
  const QRegularExpression source(R"re(\bsrc="([^"]+)")re"), alt(R"re(\balt="([^"]+)")re");
  int pictures = 0;
  for (const QString& page : QDir(folder).entryList({"*.html"})) {
    QFile file(folder + u'/' + page);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page.toStdString();
    const QString text = QString::fromUtf8(file.readAll());
    for (auto it = image.globalMatch(text); it.hasNext();) {
      const QString tag = it.next().captured(0);
      const QString src = source.match(tag).captured(1);
      EXPECT_FALSE(src.isEmpty()) << page.toStdString() << ": " << tag.toStdString();
      EXPECT_FALSE(alt.match(tag).captured(1).trimmed().isEmpty()) << page.toStdString() << ": " << tag.toStdString();
      EXPECT_FALSE(QImage(folder + u'/' + src).isNull()) << page.toStdString() << ": " << src.toStdString();
      ++pictures;
    }
  }
  EXPECT_GT(pictures, 0) << "the guide shows the program's windows";
}

}  // namespace
}  // namespace mosaro::test
