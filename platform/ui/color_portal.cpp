/*
 * Asks the desktop portal over D-Bus for a screen colour picked by the user and blocks the caller
 * in a nested event loop meanwhile. PickColorThroughPortal checks that the service exists and is
 * recent enough, listens for the answer signal, makes the call and waits. In PortalColorRequest,
 * Await covers method replies and Wait the signal; both run one loop, which the answer, a cancel
 * key or the loss of the service quits. An empty result means no usable portal, kCancelled a pick
 * that ended without a colour.
 */
#include "platform/ui/color_portal.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <algorithm>
#include <cmath>
#include <utility>

namespace mosaro::ui {
namespace {

const char* const kService = "org.freedesktop.portal.Desktop";
const char* const kObject = "/org/freedesktop/portal/desktop";
const char* const kScreenshot = "org.freedesktop.portal.Screenshot";
const char* const kRequest = "org.freedesktop.portal.Request";
const char* const kProperties = "org.freedesktop.DBus.Properties";
// PickColor came with version 2 of the interface.
constexpr unsigned kPickColorVersion = 2;
// A portal that does not answer a call in this time is taken as absent; the
// pick itself waits as long as the user takes.
constexpr int kCallTimeoutMs = 5000;

std::optional<QDBusConnection> DefaultBus() {
  // The prefix test also accepts variants such as "wayland-egl"; on other platforms no bus is
  // given and the pick returns empty.
  if (!QGuiApplication::platformName().startsWith("wayland")) return std::nullopt;
  return QDBusConnection::sessionBus();
}

ColorPortalBus& Route() {
  static ColorPortalBus route = DefaultBus;
  return route;
}

}  // namespace

// One pick: holds back the program's input while it waits, hears the
// request's answer, and ends the wait on it, on Escape or when the portal
// leaves the bus.
class PortalColorRequest : public QObject {
  Q_OBJECT

 public:
  explicit PortalColorRequest(const QDBusConnection& bus)
      : bus_(bus), watcher_(kService, bus_, QDBusServiceWatcher::WatchForUnregistration) {
    connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this] { Finish(false); });
    // Installed on the application object, the filter sees events before their receivers do, from
    // the version query until the request is destroyed.
    qApp->installEventFilter(this);
  }
  ~PortalColorRequest() override {
    qApp->removeEventFilter(this);
    Unlisten();
  }

  // The call's reply; an error reply when it failed or Escape ended the wait.
  QDBusMessage Await(const QDBusPendingCall& call) {
    // One loop serves several quitters, so the conditions are tested again after each exec. A
    // Response that overtakes the PickColor reply quits the loop too: this wait goes on, and Wait
    // later finds answered_ set and returns at once.
    QDBusPendingCallWatcher watcher(call);
    connect(&watcher, &QDBusPendingCallWatcher::finished, &loop_, &QEventLoop::quit);
    while (!watcher.isFinished() && !escaped_) loop_.exec();
    if (escaped_ || !watcher.isFinished()) return QDBusMessage::createError(QDBusError::NoReply, "cancelled");
    return watcher.reply();
  }

  bool Listen(const QString& path) {
    // One path is heard at a time. path_ is set only once connected, so Unlisten never undoes a
    // connection that was not made.
    Unlisten();
    if (!bus_.connect(kService, path, kRequest, "Response", this, SLOT(OnResponse(uint, QVariantMap)))) return false;
    path_ = path;
    return true;
  }

  // Waits for the answer on the request `handle`.
  PortalColorPick Wait(const QString& handle) {
    while (!answered_ && !escaped_) loop_.exec();
    // An answer that has arrived wins over a cancel key. Otherwise the portal is told to close its
    // request, without waiting for a reply.
    if (escaped_ && !answered_) {
      bus_.asyncCall(QDBusMessage::createMethodCall(kService, handle, kRequest, "Close"));
      return {PortalColorPick::Result::kCancelled};
    }
    return answer_;
  }

  bool Escaped() const { return escaped_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::ShortcutOverride: {
        // One key stroke can come as ShortcutOverride and then KeyPress; the first sets the flag
        // and the second is just swallowed. Events not listed here, such as paints, pass, so
        // windows keep redrawing.
        if (IsPickCancelKey(*static_cast<QKeyEvent*>(event)) && !escaped_) {
          escaped_ = true;
          loop_.quit();
        }
        return true;
      }
      case QEvent::KeyRelease:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
        return true;
      default:
        return false;
    }
  }

 private slots:
  void OnResponse(uint response, const QVariantMap& results) {
    // Stays a cancel unless the response code is 0 and the colour is a structure of three doubles;
    // the signature is checked before reading.
    PortalColorPick answer{PortalColorPick::Result::kCancelled};
    const QVariant color = results.value("color");
    if (response == 0 && color.userType() == qMetaTypeId<QDBusArgument>()) {
      const auto argument = color.value<QDBusArgument>();
      if (argument.currentSignature() == "(ddd)") {
        double red = 0, green = 0, blue = 0;
        argument.beginStructure();
        argument >> red >> green >> blue;
        argument.endStructure();
        answer = {PortalColorPick::Result::kPicked, PortalLevel(red), PortalLevel(green), PortalLevel(blue)};
      }
    }
    answer_ = answer;
    // Called after answer_ is stored, since it releases the wait that reads it.
    Finish(true);
  }

 private:
  void Finish(bool answered) {
    if (answered_) return;
    answered_ = answered;
    // The loss of the service is folded into the cancel flag, so Await and Wait both end and the
    // caller gets kCancelled.
    if (!answered) escaped_ = true;
    loop_.quit();
  }
  void Unlisten() {
    if (path_.isEmpty()) return;
    // Has to repeat the arguments given in Listen, slot signature included, to match that
    // connection.
    bus_.disconnect(kService, path_, kRequest, "Response", this, SLOT(OnResponse(uint, QVariantMap)));
    path_.clear();
  }

  QDBusConnection bus_;
  QDBusServiceWatcher watcher_;
  QEventLoop loop_;
  QString path_;
  PortalColorPick answer_{PortalColorPick::Result::kCancelled};
  bool answered_ = false;
  bool escaped_ = false;
};

bool IsPickCancelKey(const QKeyEvent& key) {
  return key.key() == Qt::Key_Escape || key.key() == Qt::Key_Cancel ||
         (key.key() == Qt::Key_Pause && (key.modifiers() & Qt::ControlModifier));
}

std::uint8_t PortalLevel(double level) {
  // Infinities and NaN give 0, before clamp and lround would have to deal with them.
  if (!std::isfinite(level)) return 0;
  // 0.5 gives 127.5, which rounds to 128; 1.2 is clamped and gives 255.
  return static_cast<std::uint8_t>(std::lround(std::clamp(level, 0.0, 1.0) * 255.0));
}

PortalColorPick PickColorThroughPortal(const QDBusConnection& bus) {
  if (!bus.isConnected()) return {};
  // The bus itself says at once whether a portal runs or can be started.
  if (QDBusConnectionInterface* names = bus.interface()) {
    if (!names->isServiceRegistered(kService).value() && !names->activatableServiceNames().value().contains(kService))
      return {};
  }
  PortalColorRequest request(bus);

  QDBusMessage get = QDBusMessage::createMethodCall(kService, kObject, kProperties, "Get");
  get << QString(kScreenshot) << QStringLiteral("version");
  const QDBusMessage version = request.Await(bus.asyncCall(get, kCallTimeoutMs));
  // Tested before the reply type: a cancelled Await returns an error message, which would
  // otherwise read as a missing portal.
  if (request.Escaped()) return {PortalColorPick::Result::kCancelled};
  if (version.type() != QDBusMessage::ReplyMessage || version.arguments().isEmpty()) return {};
  // A value that does not convert to a number reads as 0 and so counts as too old.
  if (version.arguments().at(0).value<QDBusVariant>().variant().toUInt() < kPickColorVersion) return {};

  // The request's object is named from our bus name and a token; listening
  // there before the call keeps a quick answer from being missed.
  static unsigned counter = 0;
  const QString token = QStringLiteral("mosaro%1").arg(++counter);
  QString sender = bus.baseService();
  // A bus name of ":1.42" becomes "1_42", so the first pick listens at .../request/1_42/mosaro1.
  if (sender.startsWith(':')) sender.remove(0, 1);
  sender.replace('.', '_');
  const QString expected = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
  if (!request.Listen(expected)) return {};

  QDBusMessage pick = QDBusMessage::createMethodCall(kService, kObject, kScreenshot, "PickColor");
  pick << QString() << QVariantMap{{QStringLiteral("handle_token"), token}};
  // This reply carries just the request's handle; the colour comes later by signal, so the call
  // timeout does not limit the user.
  const QDBusMessage reply = request.Await(bus.asyncCall(pick, kCallTimeoutMs));
  if (request.Escaped()) return {PortalColorPick::Result::kCancelled};
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  const QString handle = reply.arguments().at(0).value<QDBusObjectPath>().path();
  if (handle.isEmpty()) return {};
  // An older portal names the request itself.
  if (handle != expected && !request.Listen(handle)) return {};
  return request.Wait(handle);
}

ColorPortalBus SetColorPortalBus(ColorPortalBus bus) {
  // Hands back the previous route so that a caller can restore it; an empty function brings
  // DefaultBus back.
  return std::exchange(Route(), bus ? std::move(bus) : ColorPortalBus(DefaultBus));
}

PortalColorPick PickScreenColorThroughPortal() {
  const std::optional<QDBusConnection> bus = Route()();
  if (!bus) return {};
  return PickColorThroughPortal(*bus);
}

}  // namespace mosaro::ui

#include "color_portal.moc"
