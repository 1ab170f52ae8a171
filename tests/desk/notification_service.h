#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace telvara::test {

// What one Notify call asked the service to show.
struct Shown {
    uint id = 0;
    QString appName;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
};

// A desktop notification service of the test's own on a private session bus: records
// what it is asked to show, and can invoke a notification's action as a click would.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Serves org.freedesktop.Notifications on a connection of its own to the bus.
    explicit NotificationService(const QString& busAddress);
    ~NotificationService() override;

    const std::vector<Shown>& Seen() const { return shown_; }
    void Forget() { shown_.clear(); }
    // The notification's action, as the user's click on it.
    void Invoke(uint id, const QString& action);

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
    QStringList GetCapabilities();
    void CloseNotification(uint id);

private:
    QDBusConnection bus_;
    std::vector<Shown> shown_;
    uint nextId_ = 1;
};

// Starts a private session bus (dbus-daemon --session) for the whole test program and
// points DBUS_SESSION_BUS_ADDRESS at it; ends it at exit.
QString StartPrivateSessionBus();

}  // namespace telvara::test
