#pragma once

#include "records.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QDBusPendingCallWatcher;

namespace telvara {

// What a notification says of the messages that arrived for one user.
struct NotificationText {
    QString summary;
    QString body;
    bool urgent = false;
};
// One message: "Message for NAME", the caller and number, the text's first line; several:
// how many, and a line for each of the first few. Urgent when any of them is.
NotificationText NotificationFor(const std::string& user, const std::vector<MessageRecord>& arrived);

// Shows notifications through the desktop's notification service on the session bus
// (org.freedesktop.Notifications). Where there is no bus or no service, it says so once
// on standard error and shows nothing.
class Notifier : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";

    // open runs with the notification's user when its default action is invoked.
    explicit Notifier(std::function<void(const std::string&)> open, QObject* parent = nullptr);

    void Tell(const std::string& user, const std::vector<MessageRecord>& arrived);

private slots:
    // Signals of the service; QtDBus connects signals by slot name only.
    void OnActionInvoked(uint id, const QString& action);
    void OnNotificationClosed(uint id, uint reason);

private:
    bool Connect();
    void OnNotifyAnswered(QDBusPendingCallWatcher* call, const std::string& user);
    void SayUnavailable(const QString& why);

    std::function<void(const std::string&)> open_;
    bool connected_ = false;
    bool toldUnavailable_ = false;
    // The notifications on show, by the service's id, with whose messages they tell of.
    QHash<uint, std::string> shown_;
};

}  // namespace telvara
