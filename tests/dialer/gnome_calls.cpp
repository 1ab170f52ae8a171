/*
 * Starts a private D-Bus daemon, then a calls daemon on it, and reads back over the bus which
 * number was dialled. The constructor works in a fixed order: the bus must print its address
 * before that address can go into the environment, and the calls daemon inherits the result. A
 * failed step leaves its reason in problem_. The destructor stops both processes and puts the
 * saved variables back.
 */
#include "gnome_calls.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QTest>

#include <cstdlib>
#include <fstream>

namespace telvara::test {
namespace {

constexpr char kConnectionName[] = "telvara-test-gnome-calls";
constexpr char kService[] = "org.gnome.Calls";

}  // namespace

GnomeCalls::GnomeCalls()
{
    const char* was = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Saved before anything is changed; nullopt records a variable that was unset, which the
    // destructor must tell apart from one set to an empty string.
    saved_.emplace_back("DBUS_SESSION_BUS_ADDRESS", was ? std::optional<std::string>(was) : std::nullopt);
    const QString config = folder_.filePath(QStringLiteral("bus.conf"));
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before dbus-daemon reads it.
    std::ofstream(config.toStdString())
        << "<busconfig><type>session</type><listen>unix:dir=" << folder_.path().toStdString()
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
           "</policy></busconfig>\n";
    bus_.setStandardErrorFile(QProcess::nullDevice());
    // With --nofork the daemon stays this QProcess's own child, so the destructor's terminate()
    // reaches it.
    bus_.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--nofork"), QStringLiteral("--print-address"), "--config-file=" + config});
    if (!bus_.waitForStarted(10000) || !bus_.waitForReadyRead(10000)) {
        problem_ = "dbus-daemon (package dbus) did not start";
        return;
    }
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8().constData(), 1);

    // Its settings in memory, its schemas where Debian keeps them: for the daemon and for
    // the gnome-calls that xdg-open runs on a desktop whose data folders are the test's.
    for (const auto& [name, value] : {std::pair{"GSETTINGS_BACKEND", "memory"},
                                      std::pair{"GSETTINGS_SCHEMA_DIR", "/usr/share/glib-2.0/schemas"}}) {
        const char* was = std::getenv(name);
        saved_.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
        ::setenv(name, value, 1);
    }
    // Its call records, caches and settings in this object's folder, not in the user's home.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These go only to the calls daemon, each as a folder named after its variable, such as HOME
    // inside folder_. The copied environment already holds the bus address and GSettings values
    // set above.
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
        environment.insert(QString::fromLatin1(name), folder_.filePath(QString::fromLatin1(name)));
    }
    calls_.setProcessEnvironment(environment);
    calls_.setStandardInputFile(QProcess::nullDevice());
    calls_.setStandardOutputFile(QProcess::nullDevice());
    calls_.setStandardErrorFile(folder_.filePath(QStringLiteral("gnome-calls.log")));
    calls_.start(QStringLiteral("gnome-calls"),
                 {QStringLiteral("--daemon"), QStringLiteral("--provider"), QStringLiteral("dummy")});
    if (!calls_.waitForStarted(10000)) {
        problem_ = "gnome-calls could not be started";
        return;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(address_, kConnectionName);
    // Started is not yet ready: calls can be placed only once the daemon owns its name, so this
    // polls for up to 30 seconds.
    const bool owned = QTest::qWaitFor(
        [&] {
            return calls_.state() == QProcess::Running && bus.interface()->isServiceRegistered(kService).value();
        },
        30000);
    if (!owned) {
        std::ifstream log(folder_.filePath(QStringLiteral("gnome-calls.log")).toStdString());
        problem_ = "gnome-calls --daemon did not take its name on the bus: " +
                   std::string(std::istreambuf_iterator<char>(log), {}).substr(0, 2000);
    }
}

GnomeCalls::~GnomeCalls()
{
    // Qt keeps connections by name, so without this a later object would be handed the connection
    // to this one's dead bus.
    QDBusConnection::disconnectFromBus(kConnectionName);
    // The client goes before its bus. Each gets five seconds to end by itself before it is killed.
    for (QProcess* process : {&calls_, &bus_}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }
    for (const auto& [name, value] : saved_) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
}

std::optional<std::string> GnomeCalls::FirstCallWaitedFor(int waitMs) const
{
    QDBusConnection bus = QDBusConnection::connectToBus(address_, kConnectionName);
    std::optional<std::string> id;
    // The result is dropped because id already tells a timeout from a call.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            QDBusMessage get = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/gnome/Calls/Call/1"),
                                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                                              QStringLiteral("Get"));
            get << QStringLiteral("org.gnome.Calls.Call") << QStringLiteral("Id");
            // Until the call object exists the reply is an error, id stays empty and the poll
            // repeats. One blocking request may take two seconds, so the wait can run past waitMs.
            const QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, 2000);
            if (reply.isValid()) {
                id = reply.value().variant().toString().toStdString();
            }
            return id.has_value();
        },
        waitMs));
    return id;
}

}  // namespace telvara::test
