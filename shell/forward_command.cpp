/*
 * Forwards one stored message from the command line and turns the outcome into a line of text and
 * an exit status. RunForwardCommand enters the data folder, opens the store, then finds the
 * message, measures the note and forwards it under one exclusive hold. The files are closed and
 * the result told only after that hold has ended. Names and notes are converted to CP1252 for the
 * store, and text for the terminal to the local 8-bit encoding.
 */
#include "forward_command.h"

#include "command_line.h"
#include "cp1252.h"
#include "data_store.h"
#include "forwarding.h"
#include "time_stamp.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

namespace telvara {
namespace {

// Flushed at each call, so lines on standard output and standard error keep their order when both
// go to one terminal.
void Say(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

QString Text(const std::string& cp1252)
{
    return ui::FromCp1252(cp1252);
}

constexpr const char* kBusy = "telvara: another desk is changing the data files; nothing was forwarded. Try again "
                              "in a moment.\n";

}  // namespace

int RunForwardCommand(const ForwardCommand& command)
{
    // A failed change of folder returns EnterDataFolder's own code before any data file is opened.
    if (!command.dataFolder.isEmpty()) {
        QString error;
        if (const int code = EnterDataFolder(command.dataFolder, &error); code != 0) {
            Say(stderr, error);
            return code;
        }
    }
    // Checked before the store is opened, so a note with a line break is refused even while
    // another desk holds the folder.
    if (command.note.contains(QLatin1Char('\n')) || command.note.contains(QLatin1Char('\r'))) {
        Say(stderr, QStringLiteral("telvara: the note is one line: it holds a line break. Nothing was forwarded.\n"));
        return kForwardRefused;
    }
    DataStore store;
    if (!store.OpenAll()) {
        Say(stderr, QString::fromLatin1(kBusy));
        return EBUSY;
    }
    const std::string to = ui::ToCp1252(command.to);
    // Both outlive the block below because the report needs them after the hold is gone.
    ForwardOutcome outcome;
    ForwardRequest request;
    {
        // The look for the message and the forward are one piece of work: no desk writes between.
        const auto hold = store.Exclusive();
        if (!hold) {
            Say(stderr, QString::fromLatin1(kBusy));
            return EBUSY;
        }
        const std::optional<std::int32_t> place = FindMessageById(store, command.id);
        if (!place) {
            Say(stderr, QStringLiteral("telvara: there is no message %1 in message.dat. Nothing was forwarded.\n")
                            .arg(command.id));
            return kForwardRefused;
        }
        const ClockReading now = ReadSystemClock();
        // The record is taken from store.message, where the search left it, so nothing may load
        // another record between the two steps. The original stays in place.
        request = ForwardRequest{.original = ShownMessage{*place, store.message},
                                 .to = to,
                                 .note = ui::ToCp1252(command.note),
                                 .time = TimeStamp(now.hour, now.minute),
                                 .deleteOriginal = false};
        // A trial run that stores nothing: a note that would be cut is refused, not shortened. If
        // noteKept is 25 for a note of 40 characters, the user is told that 25 fit.
        const ForwardedText fitted =
            ForwardText(request.original.record.Text(), request.original.record.ForUser(), request.time,
                        request.note);
        if (fitted.noteCut && fitted.noteKept == 0) {
            Say(stderr, QStringLiteral("telvara: the message's text leaves no room for a note. Nothing was "
                                       "forwarded: leave --note out.\n"));
            return kForwardRefused;
        }
        if (fitted.noteCut) {
            Say(stderr, QStringLiteral("telvara: only %1 characters of the note fit beside the message's text. "
                                       "Nothing was forwarded: give a shorter note.\n")
                            .arg(fitted.noteKept));
            return kForwardRefused;
        }
        outcome = ForwardMessage(store, request);
    }
    store.CloseAll();
    // Only Forwarded leaves the switch to go on; the other cases return, so outcome.copy is read
    // below only when a copy was stored.
    switch (outcome.status) {
    case ForwardOutcome::Status::Forwarded:
        break;
    case ForwardOutcome::Status::Busy:
        Say(stderr, QString::fromLatin1(kBusy));
        return EBUSY;
    case ForwardOutcome::Status::OriginalGone:
        Say(stderr, QStringLiteral("telvara: there is no message %1 in message.dat. Nothing was forwarded.\n")
                        .arg(command.id));
        return kForwardRefused;
    case ForwardOutcome::Status::NoSuchUser:
        Say(stderr, QStringLiteral("telvara: there is no user named '%1' in user.dat: --to takes a name that "
                                   "Setup lists. Nothing was forwarded.\n")
                        .arg(command.to));
        return kForwardRefused;
    case ForwardOutcome::Status::Full:
        Say(stderr, QStringLiteral("telvara: no more messages can be numbered: message.dat holds 32,766 messages. "
                                   "Nothing was forwarded.\n"));
        return kForwardFull;
    }
    Say(stdout, QStringLiteral("Forwarded message %1 from %2 to %3 as message %4.\n")
                    .arg(command.id)
                    .arg(Text(request.original.record.ForUser()), Text(outcome.copy.ForUser()))
                    .arg(outcome.copy.MessageId()));
    // Still a success: the notice goes to standard error and the status stays 0.
    if (outcome.text.headLeftOut) {
        Say(stderr, QStringLiteral("telvara: the message's text fills all its characters: it was forwarded "
                                   "without the line that says who forwarded it.\n"));
    }
    return 0;
}

}  // namespace telvara
