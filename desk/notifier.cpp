/*
 * Words a notification from the messages that arrived for one user and sends it over the session
 * bus without waiting for the answer. The service's answer brings an id, which is stored with the
 * user in shown_; a later click names only that id, and the table leads back to the user whose
 * messages open. The entry goes when the service reports the notification closed. A missing bus
 * and a failed call both end in SayUnavailable, which speaks once.
 */
#include "notifier.h"

#include "cp1252.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QVariantMap>

#include <algorithm>
#include <cstdio>

namespace telvara {
namespace {

// How many messages a notification of several lists one by one.
constexpr std::size_t kListed = 5;

constexpr unsigned char kUrgencyNormal = 1;
constexpr unsigned char kUrgencyCritical = 2;

QString FirstLine(const MessageRecord& message)
{
    const std::string text = message.Text();
    // Without a line break the search gives npos and the whole text is taken; a text that starts
    // with a line break gives an empty line, which callers leave out. "Call back\r\nafter 3" gives
    // "Call back".
    return ui::FromCp1252(std::string_view(text).substr(0, text.find_first_of("\r\n")));
}

QString Caller(const MessageRecord& message)
{
    QString caller = ui::FromCp1252(message.CallerName());
    const QString phone = ui::FromCp1252(message.Phone());
    if (caller.isEmpty()) {
        caller = QStringLiteral("A caller");
    }
    // With no name and the number 555 this gives "A caller, 555"; with neither, just "A caller".
    return phone.isEmpty() ? caller : QStringLiteral("%1, %2").arg(caller, phone);
}

}  // namespace

NotificationText NotificationFor(const std::string& user, const std::vector<MessageRecord>& arrived)
{
    NotificationText text;
    const QString name = ui::FromCp1252(user);
    text.urgent = std::ranges::any_of(arrived, [](const MessageRecord& m) { return m.Urgent() == 1; });
    if (arrived.size() == 1) {
        text.summary = QStringLiteral("Message for %1").arg(name);
        text.body = Caller(arrived.front());
        if (const QString line = FirstLine(arrived.front()); !line.isEmpty()) {
            text.body += QLatin1Char('\n') + line;
        }
        return text;
    }
    text.summary = QStringLiteral("%1 messages for %2").arg(arrived.size()).arg(name);
    QStringList lines;
    for (std::size_t i = 0; i < std::min(arrived.size(), kListed); ++i) {
        const QString line = FirstLine(arrived[i]);
        lines << (line.isEmpty() ? Caller(arrived[i]) : QStringLiteral("%1: %2").arg(Caller(arrived[i]), line));
    }
    // Seven messages give five lines and then "and 2 more"; exactly five give no extra line.
    if (arrived.size() > kListed) {
        lines << QStringLiteral("and %1 more").arg(arrived.size() - kListed);
    }
    text.body = lines.join(QLatin1Char('\n'));
    return text;
}

Notifier::Notifier(std::function<void(const std::string&)> open, QObject* parent)
    : QObject(parent), open_(std::move(open))
{
}

void Notifier::Tell(const std::string& user, const std::vector<MessageRecord>& arrived)
{
    // The empty test comes first, so a scan that brought nothing does not touch the bus.
    if (arrived.empty() || !Connect()) {
        return;
    }
    const NotificationText text = NotificationFor(user, arrived);
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"),
                 QVariant::fromValue<uchar>(text.urgent ? kUrgencyCritical : kUrgencyNormal));
    hints.insert(QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName());
    // The arguments' types and order form the call's signature. The 0 means that no earlier
    // notification is replaced, and the -1 leaves the display time to the service. Actions are
    // pairs of key and label, and "default" is the key OnActionInvoked looks for.
    QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // Services read the body as markup: a caller's "&" or "<" is escaped to show as typed.
    notify << QStringLiteral("Telvara") << uint{0} << QGuiApplication::desktopFileName() << text.summary
           << text.body.toHtmlEscaped() << QStringList{QStringLiteral("default"), QStringLiteral("Open")}
           << hints << int{-1};
    // The watcher is a child of this object, so an answer still outstanding when the Notifier is
    // destroyed calls nothing. The user is captured by copy, since the answer comes after Tell has
    // returned.
    auto* call = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(notify), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, user](QDBusPendingCallWatcher* answered) { OnNotifyAnswered(answered, user); });
}

bool Notifier::Connect()
{
    if (connected_) {
        return true;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        SayUnavailable(bus.lastError().message());
        return false;
    }
    // Subscribed once, before the first notification is sent. When the bus is not connected,
    // connected_ stays false and the next Tell tries again.
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(OnActionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(OnNotificationClosed(uint, uint)));
    connected_ = true;
    return true;
}

void Notifier::OnNotifyAnswered(QDBusPendingCallWatcher* call, const std::string& user)
{
    const QDBusPendingReply<uint> reply = *call;
    // The watcher is still emitting its signal here, so it is deleted later, not at once.
    call->deleteLater();
    if (reply.isError()) {
        SayUnavailable(reply.error().message());
        return;
    }
    shown_.insert(reply.value(), user);
}

void Notifier::OnActionInvoked(uint id, const QString& action)
{
    const auto found = shown_.constFind(id);
    if (found == shown_.constEnd() || action != QLatin1String("default")) {
        return;
    }
    // Copied out first, because what open_ starts may change shown_ and leave found invalid. An id
    // that is not in the table is ignored.
    const std::string user = found.value();
    open_(user);
}

void Notifier::OnNotificationClosed(uint id, uint)
{
    shown_.remove(id);
}

void Notifier::SayUnavailable(const QString& why)
{
    if (toldUnavailable_) {
        return;
    }
    toldUnavailable_ = true;
    std::fprintf(stderr, "telvara: no desktop notifications: %s\n", why.toLocal8Bit().constData());
    std::fflush(stderr);
}

}  // namespace telvara
