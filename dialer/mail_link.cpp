/*
 * Turns a stored message into a mailto: link and gives that link to the desktop's mail program.
 * Stored Windows-1252 fields become UTF-8 first, and percent-encoding comes last, when the link is
 * put together. The sending half is an object that drives two child processes from the event loop:
 * a query for the handler, then the opener, which runs only if the query named one. One timer
 * serves both stages in turn, and a flag says which stage a time-out belongs to.
 */
#include "mail_link.h"

#include "cp1252.h"
#include "message_box.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QTimer>

namespace telvara {
namespace {

constexpr std::string_view kCaption = "Send by E-mail";

constexpr std::string_view kWhatToInstall =
    "Install a mail program that takes mailto: links, such as Thunderbird (package thunderbird) or "
    "Evolution (package evolution), and make it the default with\n"
    "xdg-mime default thunderbird.desktop x-scheme-handler/mailto";

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Appends to out, byte by byte, so a letter of several UTF-8 bytes becomes several triplets: é,
// bytes C3 A9, gives %C3%A9. The bytes in keep pass through as they are.
void PercentEncode(std::string_view text, std::string_view keep, std::string& out)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char ch : text) {
        // Without the cast a byte above 0x7F could be negative, and the shift below would index
        // before the table. As unsigned, 0xC3 gives 12 and 3, hence "C3".
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c) || keep.find(ch) != std::string_view::npos) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
}

// Every line break, CR LF, a lone CR or a lone LF, as CR LF.
std::string WithCrLf(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += "\r\n";
            // The LF of a CR LF pair is skipped, or the pair would count as two breaks. LF CR is
            // still two.
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else if (text[i] == '\n') {
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

// The input must still be Windows-1252; text that is already UTF-8 would be converted a second
// time and garbled.
std::string Utf8Of(std::string_view cp1252)
{
    return ui::FromCp1252(cp1252).toUtf8().toStdString();
}

// The name's stored bytes are encoded, not its UTF-8 form, so reading and keeping must both come
// through here to meet the same key. "A/B" ends as A%2FB.
QString AddressKey(std::string_view user)
{
    // A name may hold / or \, which QSettings reads as a group or an escape.
    return QStringLiteral("MailAddresses/") +
           QString::fromLatin1(QByteArray(user.data(), static_cast<qsizetype>(user.size())).toPercentEncoding());
}

// One mail handed on: the question to the desktop, then xdg-open with the link, each
// waited for from the event loop. It lives as a child of the calling dialog while a box
// may still come; closing the dialog ends the question.
class MailHandOff : public QObject {
public:
    MailHandOff(ui::Dialog& caller, std::string link) : QObject(&caller), caller_(&caller), link_(std::move(link))
    {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { TimedOut(); });
    }
    // Signals are cut before the kill: waiting for the process emits finished, which would
    // otherwise run a handler on an object already being destroyed.
    ~MailHandOff() override
    {
        for (QProcess* process : {&query_, &open_}) {
            process->disconnect(this);
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(1000);
            }
        }
    }
    MailHandOff(const MailHandOff&) = delete;
    MailHandOff& operator=(const MailHandOff&) = delete;

    void Start()
    {
        // Nothing of the message is on this command line, and no shell reads it.
        query_.setProgram(QString::fromLatin1(MailSender::kQueryProgram));
        query_.setArguments({QStringLiteral("query"), QStringLiteral("default"),
                             QString::fromLatin1(MailSender::kLinkKind)});
        query_.setStandardInputFile(QProcess::nullDevice());
        query_.setStandardErrorFile(QProcess::nullDevice());
        connect(&query_, &QProcess::finished, this, [this] { Answered(); });
        // Only a failed start is handled here, because finished never follows it. A crash also
        // emits finished, and Answered deals with it there.
        connect(&query_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                Finish(NotAsked(std::string(MailSender::kQueryProgram) + " (package xdg-utils) could not be run."));
            }
        });
        // Started before the process, so that a start failing at once finds the timer running and
        // Finish can stop it.
        timer_.start(MailSender::kQueryTimeoutMs);
        query_.start(QIODevice::ReadOnly);
    }

private:
    static std::string NotAsked(const std::string& why)
    {
        return "The desktop could not tell which mail program takes mailto: links: " + why + "\n\n" +
               std::string(kWhatToInstall);
    }

    void Answered()
    {
        timer_.stop();
        // The exit code means something only after a normal exit, so the status is tested first.
        if (query_.exitStatus() != QProcess::NormalExit || query_.exitCode() != 0) {
            Finish(NotAsked(std::string(MailSender::kQueryProgram) + " failed."));
            return;
        }
        // It names the program's .desktop file, or nothing when none takes the links.
        const QByteArray handler = query_.readAllStandardOutput().trimmed();
        if (handler.isEmpty()) {
            Finish("No mail program on this desktop takes mailto: links.\n\n" + std::string(kWhatToInstall));
            return;
        }
        handler_ = handler.toStdString();
        // The link is ASCII and one argument: no shell reads it, and it cannot pass for an option.
        open_.setProgram(QString::fromLatin1(MailSender::kOpenProgram));
        open_.setArguments({QString::fromLatin1(link_)});
        open_.setStandardInputFile(QProcess::nullDevice());
        open_.setStandardOutputFile(QProcess::nullDevice());
        open_.setStandardErrorFile(QProcess::nullDevice());
        connect(&open_, &QProcess::finished, this, [this] { Opened(); });
        connect(&open_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                Finish(std::string(MailSender::kOpenProgram) + " (package xdg-utils) could not be run, so the "
                       "mail program " + handler_ + " was not started.");
            }
        });
        // Set before the timer runs again, since TimedOut reads it to tell a slow query from an
        // opener that is still running.
        starting_ = true;
        timer_.start(MailSender::kStartWaitMs);
        open_.start(QIODevice::ReadOnly);
    }

    // Reached only when xdg-open ends within the start wait; after that TimedOut has cut this
    // connection.
    void Opened()
    {
        timer_.stop();
        if (open_.exitStatus() != QProcess::NormalExit || open_.exitCode() != 0) {
            Finish("The mail program " + handler_ + " could not be started: " + MailSender::kOpenProgram +
                   " ended with status " + std::to_string(open_.exitCode()) + ".\n\n" + std::string(kWhatToInstall));
            return;
        }
        Finish({});
    }

    // A query that is too slow ends in Finish, whose deferred delete brings the destructor to kill
    // it. A slow opener counts as success and shows no box.
    void TimedOut()
    {
        if (!starting_) {
            Finish(NotAsked(std::string(MailSender::kQueryProgram) + " did not answer in time."));
            return;
        }
        // xdg-open stays while the program it started runs: that program is up. It is let
        // run beyond the dialog, and forgotten when it ends.
        finished_ = true;
        // Leaving the dialog's children keeps its closing from destroying this object, which would
        // kill xdg-open.
        setParent(QCoreApplication::instance());
        // Must come before the connect below, which it would also undo. It keeps a late exit
        // status from raising a box.
        open_.disconnect(this);
        connect(&open_, &QProcess::finished, this, &QObject::deleteLater);
    }

    // Ends the hand-off once, with a box when the text says something.
    void Finish(const std::string& text)
    {
        if (finished_) {
            return;
        }
        finished_ = true;
        timer_.stop();
        // Deferred, because this runs inside signals of the processes and the timer, which are
        // members and would be destroyed while still emitting.
        deleteLater();
        if (!text.empty() && caller_) {
            ui::ShowMessageBox(caller_, text, kCaption, ui::MessageBoxStyle::Ok);
        }
    }

    // Turns null when the dialog is destroyed, so Finish can tell that there is no window left for
    // a box.
    QPointer<ui::Dialog> caller_;
    std::string link_;
    std::string handler_;
    QProcess query_;
    QProcess open_;
    QTimer timer_;
    // False during the query, true from the moment xdg-open is about to start.
    bool starting_ = false;
    bool finished_ = false;
};

}  // namespace

// Encoding each part separately keeps its characters from acting as separators: the subject "A &
// B" becomes A%20%26%20B, so its & cannot begin another field.
std::string MailtoLink(std::string_view address, std::string_view subject, std::string_view body)
{
    std::string link = "mailto:";
    PercentEncode(address, "@", link);
    link += "?subject=";
    PercentEncode(subject, {}, link);
    link += "&body=";
    // Breaks are made uniform before encoding; afterwards they would be %0A or %0D and no longer
    // be found.
    PercentEncode(WithCrLf(body), {}, link);
    return link;
}

std::string MailSubjectFor(const MessageRecord& message)
{
    std::string caller = message.CallerName();
    for (char& c : caller) {
        // The cast keeps accented letters, negative where char is signed, from passing as control
        // characters and being blanked.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = ' ';
        }
    }
    return caller.empty() ? std::string("Phone message") : "Phone message from " + Utf8Of(caller);
}

// The line of ticked boxes is left out when none is ticked; with two it reads, for example,
// "Please Call, URGENT!". MailtoLink normalises breaks again, which leaves CR LF pairs unchanged.
std::string MailBodyFor(const MessageRecord& message)
{
    std::string body = "Phone message for " + Utf8Of(message.ForUser()) + "\r\n";
    body += "From: " + Utf8Of(message.CallerName()) + "\r\n";
    body += "Number: " + Utf8Of(message.Phone()) + "\r\n";
    std::string ticked;
    const std::pair<std::int16_t, const char*> boxes[] = {{message.ReturnedCall(), "Returning Your Call"},
                                                          {message.PleaseCall(), "Please Call"},
                                                          {message.WillCallAgain(), "Will Call Again"},
                                                          {message.Urgent(), "URGENT!"}};
    for (const auto& [flag, name] : boxes) {
        // A box counts as ticked only when its word holds 1, as the reader shows it.
        if (flag == 1) {
            ticked += (ticked.empty() ? "" : ", ") + std::string(name);
        }
    }
    if (!ticked.empty()) {
        body += ticked + "\r\n";
    }
    body += "\r\n" + WithCrLf(Utf8Of(message.Text())) + "\r\n\r\n";
    body += "Taken by " + Utf8Of(message.PostedBy()) + " at " + Utf8Of(message.Time()) + " on " +
            Utf8Of(message.Date()) + "\r\n";
    return body;
}

bool IsMailAddress(std::string_view address)
{
    const std::size_t at = address.find('@');
    // The missing @ is tested first, because npos + 1 wraps to 0. The last search begins after the
    // first @ and so finds only a second one.
    if (at == std::string_view::npos || at == 0 || at + 1 == address.size() ||
        address.find('@', at + 1) != std::string_view::npos) {
        return false;
    }
    for (const char ch : address) {
        const auto c = static_cast<unsigned char>(ch);
        // Bytes from 0x80 up pass, so an address with UTF-8 letters is accepted.
        if (c <= 0x20 || c == 0x7F || ch == ',' || ch == '<' || ch == '>' || ch == '"' || ch == ';') {
            return false;
        }
    }
    return true;
}

// A user without a stored key yields an empty string, the same as one whose address was forgotten.
std::string KeptMailAddress(std::string_view user)
{
    return QSettings().value(AddressKey(user)).toString().toUtf8().toStdString();
}

void KeepMailAddress(std::string_view user, std::string_view address)
{
    QSettings settings;
    if (address.empty()) {
        settings.remove(AddressKey(user));
    } else {
        settings.setValue(AddressKey(user), QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())));
    }
}

MailSender::MailSender(ui::Dialog& caller) : caller_(caller) {}

// The object outlives this call and belongs to the dialog; it deletes itself when done, so no
// pointer is kept. Its steps need a running event loop.
void MailSender::Send(const std::string& link)
{
    (new MailHandOff(caller_, link))->Start();
}

}  // namespace telvara
