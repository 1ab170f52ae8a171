#include "phone_app.h"

#include "message_box.h"
#include "tel_uri.h"

#include <QDesktopServices>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QUrl>

namespace telvara {
namespace {

constexpr std::string_view kCaption = "Dial";

// Named in every box that sends the user elsewhere.
constexpr std::string_view kWhatToDo =
    "Install a phone app that takes tel: links, such as Linphone (package linphone-desktop), "
    "KDE Connect (kdeconnect) or GNOME Calls (gnome-calls), and make it the default with\n"
    "xdg-mime default APP.desktop x-scheme-handler/tel\n\n"
    "Or choose COM1 or COM2 as the Comm Port in Settings to dial through a modem.";

std::string NoAppText()
{
    return "No phone app on this desktop takes tel: links.\n\n" + std::string(kWhatToDo);
}

std::string NotAskedText(std::string_view why)
{
    return "The desktop could not tell which phone app takes tel: links: " + std::string(why) + "\n\n" +
           std::string(kWhatToDo);
}

std::string NotHandedOnText(std::string_view uri)
{
    return "The desktop did not hand " + std::string(uri) + " to a phone app.\n\n" + std::string(kWhatToDo);
}

std::string RefusedText(std::string_view number, TelRefusal why)
{
    if (why == TelRefusal::kNoNumber) {
        return "There is no number to dial.";
    }
    return "The phone app cannot dial \"" + std::string(number) +
           "\".\n\nA number may hold digits, a + at its start, * and #, blanks and - . ( ) between them, "
           "and an extension after x or ext.";
}

// One question to the desktop, and what follows its answer. It lives as a child of the
// calling dialog, so that closing the dialog ends the question and nothing follows.
class HandlerQuery : public QObject {
public:
    HandlerQuery(ui::Dialog& caller, std::string uri) : QObject(&caller), caller_(&caller), uri_(std::move(uri))
    {
        // Nothing of the number is on this command line, and no shell reads it.
        process_.setProgram(PhoneAppDialer::kQueryProgram);
        process_.setArguments({"query", "default", QString::fromLatin1(PhoneAppDialer::kLinkKind)});
        process_.setStandardInputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        connect(&process_, &QProcess::finished, this, [this] { Answered(); });
        connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                Finish(NotAskedText(std::string(PhoneAppDialer::kQueryProgram) + " (package xdg-utils) could not be run."));
            }
        });
        timeout_.setSingleShot(true);
        connect(&timeout_, &QTimer::timeout, this, [this] {
            Finish(NotAskedText(std::string(PhoneAppDialer::kQueryProgram) + " did not answer in time."));
        });
    }
    ~HandlerQuery() override
    {
        // Not waited for: a question still open when the dialog closes is simply ended.
        process_.disconnect(this);
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(1000);
        }
    }
    HandlerQuery(const HandlerQuery&) = delete;
    HandlerQuery& operator=(const HandlerQuery&) = delete;

    void Start()
    {
        timeout_.start(PhoneAppDialer::kQueryTimeoutMs);
        process_.start(QIODevice::ReadOnly);
    }

private:
    void Answered()
    {
        if (process_.exitStatus() != QProcess::NormalExit || process_.exitCode() != 0) {
            Finish(NotAskedText(std::string(PhoneAppDialer::kQueryProgram) + " failed."));
            return;
        }
        // It names the app's .desktop file, or nothing when no app takes the links.
        if (process_.readAllStandardOutput().trimmed().isEmpty()) {
            Finish(NoAppText());
            return;
        }
        // The link is made of ASCII only: read strictly, it reaches the app exactly as built.
        const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(uri_), QUrl::StrictMode);
        if (!url.isValid() || !QDesktopServices::openUrl(url)) {
            Finish(NotHandedOnText(uri_));
            return;
        }
        Finish({});
    }

    // Ends the question once, with a box when the text says something.
    void Finish(const std::string& text)
    {
        if (finished_) {
            return;
        }
        finished_ = true;
        timeout_.stop();
        process_.disconnect(this);
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
        }
        deleteLater();
        if (!text.empty() && caller_) {
            ui::ShowMessageBox(caller_, text, kCaption, ui::MessageBoxStyle::Ok);
        }
    }

    QPointer<ui::Dialog> caller_;
    std::string uri_;
    QProcess process_;
    QTimer timeout_;
    bool finished_ = false;
};

}  // namespace

PhoneAppDialer::PhoneAppDialer(ui::Dialog& caller) : caller_(caller) {}

void PhoneAppDialer::Dial(std::string_view dialString, std::string_view number)
{
    const TelUri link = BuildTelUri(dialString, number);
    if (link.refused) {
        ui::ShowMessageBox(&caller_, RefusedText(WithoutControlBytes(number), *link.refused), kCaption,
                           ui::MessageBoxStyle::Ok);
        return;
    }
    (new HandlerQuery(caller_, link.uri))->Start();
}

}  // namespace telvara
