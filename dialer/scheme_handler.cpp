#include "scheme_handler.h"

#include "message_box.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QTimer>

namespace telvara {
namespace {

// Only a link of printable ASCII that cannot be read as an option reaches xdg-open.
bool Handable(std::string_view uri)
{
    if (uri.empty() || uri.front() == '-') {
        return false;
    }
    for (const char c : uri) {
        if (c <= ' ' || c > '~') {
            return false;
        }
    }
    return true;
}

// One hand-over: the question to the desktop, then the opening. While xdg-mime is asked it
// is a child of the calling dialog, so that closing the dialog ends the question; from the
// opening on, a child of the application, so that xdg-open and the app it starts are never
// killed with the dialog. The boxes go to the dialog while it is open.
class SchemeHandOver : public QObject {
public:
    SchemeHandOver(ui::Dialog& caller, SchemeLink link)
        : QObject(&caller), caller_(&caller), link_(std::move(link))
    {
        for (QProcess* process : {&query_, &opener_}) {
            // Nothing of the link is on xdg-mime's command line; xdg-open gets the link as
            // its one argument, and no shell reads either.
            process->setStandardInputFile(QProcess::nullDevice());
            process->setStandardErrorFile(QProcess::nullDevice());
        }
        opener_.setStandardOutputFile(QProcess::nullDevice());
        query_.setProgram(kSchemeQueryProgram);
        query_.setArguments({"query", "default", QString::fromStdString(link_.kind)});
        connect(&query_, &QProcess::finished, this, [this] { Answered(); });
        connect(&query_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                Finish(NotAsked(std::string(kSchemeQueryProgram) + " (package xdg-utils) could not be run."));
            }
        });
        opener_.setProgram(kSchemeOpenProgram);
        connect(&opener_, &QProcess::finished, this, [this] { Opened(); });
        connect(&opener_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                Finish(NotHandedOn(std::string(kSchemeOpenProgram) + " (package xdg-utils) could not be run."));
            }
        });
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { TimedOut(); });
    }
    ~SchemeHandOver() override
    {
        query_.disconnect(this);
        opener_.disconnect(this);
        if (query_.state() != QProcess::NotRunning) {
            query_.kill();
            query_.waitForFinished(1000);
        }
        // An opener still running now, at the program's end, is ended by QProcess; the app
        // it started is a process of its own and goes on.
    }
    SchemeHandOver(const SchemeHandOver&) = delete;
    SchemeHandOver& operator=(const SchemeHandOver&) = delete;

    void Start()
    {
        timer_.start(kSchemeQueryTimeoutMs);
        query_.start(QIODevice::ReadOnly);
    }

private:
    enum class Step { kAsking, kOpening, kDone };

    // When xdg-mime has answered: which app, if any, then the opening.
    void Answered()
    {
        if (step_ != Step::kAsking) {
            return;
        }
        timer_.stop();
        if (query_.exitStatus() != QProcess::NormalExit || query_.exitCode() != 0) {
            Finish(NotAsked(std::string(kSchemeQueryProgram) + " failed."));
            return;
        }
        // It names the app's .desktop file, or nothing when no app takes the links.
        app_ = query_.readAllStandardOutput().trimmed().toStdString();
        if (app_.empty()) {
            Finish(Box("No " + link_.appName + " on this desktop takes " + link_.linkName + "."));
            return;
        }
        handedOn_ = link_.forApp ? link_.forApp(app_, link_.uri) : link_.uri;
        if (!Handable(handedOn_)) {
            Finish(NotHandedOn("the link holds characters a link cannot hold."));
            return;
        }
        step_ = Step::kOpening;
        setParent(QCoreApplication::instance());
        opener_.setArguments({QString::fromLatin1(handedOn_)});
        timer_.start(kSchemeOpenWaitMs);
        opener_.start(QIODevice::ReadOnly);
    }

    // When xdg-open has ended: with 0 the app has the link, with anything else it failed.
    void Opened()
    {
        if (step_ == Step::kDone) {
            deleteLater();
            return;
        }
        if (opener_.exitStatus() != QProcess::NormalExit || opener_.exitCode() != 0) {
            const std::string status = opener_.exitStatus() == QProcess::NormalExit
                                           ? "ended with status " + std::to_string(opener_.exitCode())
                                           : "was stopped";
            Finish(Box("The " + link_.appName + " " + app_ + " could not be started for " + handedOn_ + " (" +
                       kSchemeOpenProgram + " " + status + ")."));
            return;
        }
        Finish({});
    }

    void TimedOut()
    {
        if (step_ == Step::kAsking) {
            Finish(NotAsked(std::string(kSchemeQueryProgram) + " did not answer in time."));
            return;
        }
        // Still running: the app has started and the opener stays with it.
        Finish({});
    }

    std::string Box(const std::string& what) const { return what + "\n\n" + link_.whatToDo; }
    std::string NotAsked(const std::string& why) const
    {
        return Box("The desktop could not tell which " + link_.appName + " takes " + link_.linkName + ": " + why);
    }
    std::string NotHandedOn(const std::string& why) const
    {
        return Box("The desktop did not hand " + link_.uri + " to a " + link_.appName + ": " + why);
    }

    // Ends the hand-over once, with a box when the text says something. An opener still
    // running is left to run; this object goes once it has ended (Opened).
    void Finish(const std::string& text)
    {
        if (step_ == Step::kDone) {
            return;
        }
        step_ = Step::kDone;
        timer_.stop();
        query_.disconnect(this);
        if (query_.state() != QProcess::NotRunning) {
            query_.kill();
        }
        if (opener_.state() == QProcess::NotRunning) {
            deleteLater();
        }
        if (!text.empty() && caller_) {
            ui::ShowMessageBox(caller_, text, link_.caption, ui::MessageBoxStyle::Ok);
        }
    }

    QPointer<ui::Dialog> caller_;
    SchemeLink link_;
    std::string app_;
    std::string handedOn_;  // the link xdg-open is given
    QProcess query_;
    QProcess opener_;
    QTimer timer_;
    Step step_ = Step::kAsking;
};

}  // namespace

void OpenWithSchemeHandler(ui::Dialog& caller, SchemeLink link)
{
    (new SchemeHandOver(caller, std::move(link)))->Start();
}

}  // namespace telvara
