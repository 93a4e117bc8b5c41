// The eyedroppers where the desktop offers its colour picker (the portal of
// a Wayland session): a fake portal on a private bus answers the pick, and
// its colour takes the road a click of the eyedropper takes. A cancel there
// changes nothing; a bus without the portal leaves the eyedropper its own
// pick.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QCursor>
#include <fstream>
#include <iterator>

#include "actions/action_executor.h"
#include "core/interfaces/app_host.h"
#include "core/setting_value.h"
#include "palettes/environment_controls.h"
#include "palettes/environment_palette.h"
#include "platform/ui/color_portal.h"
#include "tests/journeys/journey.h"
#include "views/frame_view.h"
#include "views/main_frame.h"

struct PortalRgb {
  double red = 0, green = 0, blue = 0;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalRgb& c) {
  argument.beginStructure();
  argument << c.red << c.green << c.blue;
  argument.endStructure();
  return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalRgb& c) {
  argument.beginStructure();
  argument >> c.red >> c.green >> c.blue;
  argument.endStructure();
  return argument;
}

namespace mosaro::test {
namespace {


// The portal's object: the Screenshot interface's version and PickColor,
// whose request answers at once with `response` (and `color` on 0).
class FakePortal : public QDBusVirtualObject {
 public:
  unsigned version = 2;
  unsigned response = 0;
  PortalRgb color;
  bool with_color = true;
  int picks = 0;

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() == "org.freedesktop.DBus.Properties" && message.member() == "Get") {
      connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant(version)))));
      return true;
    }
    if (message.interface() != "org.freedesktop.portal.Screenshot" || message.member() != "PickColor") return false;
    ++picks;
    const auto options = qdbus_cast<QVariantMap>(message.arguments().value(1));
    QString sender = message.service().mid(1);
    sender.replace('.', '_');
    const QString path =
        "/org/freedesktop/portal/desktop/request/" + sender + "/" + options.value("handle_token").toString();
    connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
    QVariantMap results;
    if (with_color) results["color"] = QVariant::fromValue(color);
    QDBusMessage answer = QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
    answer << response << results;
    connection.send(answer);
    return true;
  }
};

class ColorPortalJourney : public Journey {
 protected:
  void SetUp() override {
    qDBusRegisterMetaType<PortalRgb>();
    // A bus of the test's own, with no services to start.
    const QString config = QString::fromStdString(Files() / "bus.conf");
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
        "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
    file.close();
    daemon_.start("dbus-daemon", {"--config-file=" + config, "--nofork", "--print-address=1"});
    ASSERT_TRUE(daemon_.waitForStarted()) << "dbus-daemon (scripts/setup installs it)";
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(30000)) {
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    ASSERT_FALSE(address_.isEmpty());
    client_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, "portal-client"));
    ASSERT_TRUE(client_->isConnected());
    previous_ = ui::SetColorPortalBus([this] { return std::optional<QDBusConnection>(*client_); });
    // Where the portal should answer, the program's own pick must not
    // begin: it would wait for a click; Escape ends it and the journey fails.
    guard_.callOnTimeout([this] {
      const QCursor* cursor = QApplication::overrideCursor();
      if (!expect_portal_ || !cursor || cursor->shape() != Qt::CrossCursor) return;
      ADD_FAILURE() << "the eyedropper picks by itself instead of asking the portal";
      if (QWidget* focus = QApplication::focusWidget()) QTest::keyClick(focus, Qt::Key_Escape);
    });
    guard_.start(10);
  }
  void TearDown() override {
    guard_.stop();
    ui::SetColorPortalBus(previous_);
    if (service_) {
      service_->unregisterObject("/org/freedesktop/portal/desktop");
      QDBusConnection::disconnectFromBus("portal-service");
    }
    if (client_) QDBusConnection::disconnectFromBus("portal-client");
    daemon_.terminate();
    daemon_.waitForFinished();
  }
  // The portal joins the bus.
  void OfferPortal() {
    service_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, "portal-service"));
    ASSERT_TRUE(service_->isConnected());
    ASSERT_TRUE(service_->registerService("org.freedesktop.portal.Desktop"));
    ASSERT_TRUE(service_->registerVirtualObject("/org/freedesktop/portal/desktop", &portal_));
    expect_portal_ = portal_.version >= 2;
  }

  // "Background Eyedropper" from the current colour's pop-up menu.
  void BackgroundEyedropper() {
    auto* panel = dynamic_cast<palettes::CWispEnvironmentPalette*>(MainFrame().GetPaintControlPanel());
    ASSERT_NE(panel, nullptr);
    QWidget* indicator = panel->ColorIndicator();
    QAction* item = ContextMenuItem(indicator, QPoint(3, 3), "Background Eye&dropper");
    ASSERT_NE(item, nullptr);
    ChooseContextMenuItem(indicator, QPoint(3, 3), item);
  }

  ISettingValue* Setting(const char* key) { return App().GetHost()->GetSettingObject(key); }
  RGBColor Color() {
    ISettingValue* v = Setting("color");
    return v && v->GetType() == SettingType::kRgb ? v->GetRGB() : RGBColor();
  }
  RGBAColor Background() {
    ISettingValue* v = Setting("backgroundColor");
    return v ? v->GetRGBA() : RGBAColor();
  }

  FakePortal portal_;

 private:
  QTimer guard_;
  bool expect_portal_ = false;
  QProcess daemon_;
  QString address_;
  std::unique_ptr<QDBusConnection> client_;
  std::unique_ptr<QDBusConnection> service_;
  ui::ColorPortalBus previous_;
};

TEST_F(ColorPortalJourney, ThePortalsColourBecomesTheCurrentOrBackgroundColour) {
  OfferPortal();
  ASSERT_NE(OpenTestPattern(), nullptr);
  const std::string log = Files() / "history.log";
  App().Executor().HistoryLog().Open(log);
  ASSERT_NE(Color(), RGBColor(51, 102, 255));
  // 0.2, 0.4, 0.6 and levels that round up and down; a level past 1 is 255.
  portal_.color = {0.2, 0.4019, 1.2};
  PressKey(Qt::Key_K);
  Settle();
  EXPECT_EQ(portal_.picks, 1);
  EXPECT_EQ(Color(), RGBColor(51, 102, 255));
  {
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("First setting: color"), std::string::npos) << "recorded as the eyedropper records:\n"
                                                                    << text;
  }

  // The background eyedropper: the background colour, the current colour stays.
  portal_.color = {1.0, 0.0, 0.498};
  BackgroundEyedropper();
  Settle();
  EXPECT_EQ(portal_.picks, 2);
  EXPECT_EQ(Background(), RGBAColor(255, 0, 127, 255));
  EXPECT_EQ(Color(), RGBColor(51, 102, 255));
}

// Cancelled by the user (1) or otherwise ended (2), and an answer of 0 that
// carries no colour: nothing changes.
TEST_F(ColorPortalJourney, ACancelledOrEmptyPickChangesNothing) {
  OfferPortal();
  ASSERT_NE(OpenTestPattern(), nullptr);
  const RGBColor before = Color();
  const RGBAColor background = Background();
  const std::string log = Files() / "history.log";
  App().Executor().HistoryLog().Open(log);
  int picks = 0;
  for (const auto& [response, with_color] : {std::pair{1u, true}, {2u, true}, {0u, false}}) {
    portal_.response = response;
    portal_.with_color = with_color;
    portal_.color = {0.9, 0.9, 0.9};
    PressKey(Qt::Key_K);
    Settle();
    EXPECT_EQ(portal_.picks, ++picks);
    EXPECT_EQ(Color(), before) << response;
    BackgroundEyedropper();
    Settle();
    EXPECT_EQ(portal_.picks, ++picks);
    EXPECT_EQ(Background(), background) << response;
  }
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("setting"), std::string::npos) << text;
}

// A bus without the portal (or with one too old for PickColor): the
// eyedropper picks in the program, a click on the movie giving its pixel.
TEST_F(ColorPortalJourney, WithoutThePortalTheEyedropperPicksFromTheMovie) {
  for (const bool old_portal : {false, true}) {
    SCOPED_TRACE(old_portal ? "version 1" : "no portal");
    if (old_portal) {
      portal_.version = 1;
      OfferPortal();
    }
    if (!ActiveView()) {
      ASSERT_NE(OpenTestPattern(), nullptr);
    }
    views::CFrameView* view = ActiveView();
    ASSERT_NE(MainFrame().Client()->activeSubWindow(), nullptr);
    MainFrame().Client()->activeSubWindow()->setGeometry(0, 0, 300, 250);
    Settle();
    const QPoint image = old_portal ? QPoint(10, 30) : QPoint(40, 20);
    const QRgb under = FrameOf(0).pixel(image);
    const QPoint at = view->ImageToClient(image);
    // The click comes once the pick has begun (its cross pointer shows).
    QTimer clicker;
    clicker.callOnTimeout([&clicker, view, at] {
      if (!QApplication::overrideCursor() || QApplication::overrideCursor()->shape() != Qt::CrossCursor) return;
      clicker.stop();
      for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view, &click);
      }
    });
    clicker.start(0);
    PressKey(Qt::Key_K);
    Settle();
    EXPECT_EQ(portal_.picks, 0);
    EXPECT_EQ(Color(), RGBColor(qRed(under), qGreen(under), qBlue(under)));
  }
}

}  // namespace
}  // namespace mosaro::test
