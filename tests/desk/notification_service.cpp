/*
 * Plays the desktop's notification service on a D-Bus bus that belongs to the tests. The bus is
 * started once per process; each service object then claims the well-known name on it, records
 * every Notify call for the test to look at, and can send back the signal of a pressed action.
 * Calls arrive through the event loop, so a test must let events run before it looks.
 */
#include "notification_service.h"

#include <QDBusMessage>
#include <QProcess>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace telvara::test {
namespace {

constexpr const char* kConnectionName = "test-notification-service";

}  // namespace

NotificationService::NotificationService(const QString& busAddress)
    : bus_(QDBusConnection::connectToBus(busAddress, QLatin1String(kConnectionName)))
{
    // Claiming the name fails while another owner holds it, so two of these objects cannot serve
    // one bus at the same time.
    if (!bus_.isConnected() || !bus_.registerService(QStringLiteral("org.freedesktop.Notifications")) ||
        !bus_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                             QDBusConnection::ExportAllSlots)) {
        throw std::runtime_error("the test's notification service could not start: " +
                                 bus_.lastError().message().toStdString());
    }
}

NotificationService::~NotificationService()
{
    // Gives the name and the connection back, so that the next test's service can take them.
    bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    bus_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    QDBusConnection::disconnectFromBus(QLatin1String(kConnectionName));
}

uint NotificationService::Notify(const QString& appName, uint, const QString&, const QString& summary,
                                 const QString& body, const QStringList& actions, const QVariantMap& hints, int)
{
    // The id of a notification to be replaced is ignored: each call adds an entry with a new id.
    shown_.push_back({nextId_, appName, summary, body, actions, hints});
    return nextId_++;
}

QStringList NotificationService::GetCapabilities()
{
    return {QStringLiteral("actions"), QStringLiteral("body")};
}

void NotificationService::CloseNotification(uint) {}

void NotificationService::Invoke(uint id, const QString& action)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("ActionInvoked"));
    signal << id << action;
    bus_.send(signal);
}

QString StartPrivateSessionBus()
{
    static std::unique_ptr<QProcess> daemon;
    static QString address;
    if (daemon) {
        return address;
    }
    daemon = std::make_unique<QProcess>();
    daemon->start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!daemon->waitForStarted() || !daemon->waitForReadyRead(10000)) {
        throw std::runtime_error("dbus-daemon --session did not start");
    }
    address = QString::fromUtf8(daemon->readLine()).trimmed();
    // Session bus connections made later, here or in child processes, now reach this bus instead
    // of the user's.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    // Registered after the static pointer was set up, so it runs before that is destroyed and
    // finds the process still there.
    std::atexit([] {
        daemon->terminate();
        daemon->waitForFinished();
        daemon.reset();
    });
    return address;
}

}  // namespace telvara::test
