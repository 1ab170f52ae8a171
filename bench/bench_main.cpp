// Times each step of Telvara on files at their design limits, each beside a reference that
// does the same work in the plainest way on the same data in the same run, and prints a
// table of the figures and their ratios.

#include "box_answer.h"
#include "data_set.h"
#include "painting.h"
#include "references.h"
#include "renumbering_steps.h"
#include "timing.h"

#include "data_store.h"
#include "dialog.h"
#include "io_error.h"
#include "main_menu_dialog.h"
#include "message_entry_dialog.h"
#include "message_reader_dialog.h"
#include "phone_book_dialog.h"
#include "reader_state.h"
#include "record_file.h"
#include "records.h"
#include "setup_dialog.h"
#include "user_pick_dialog.h"

#include <QApplication>
#include <QListWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace telvara::bench {
namespace {

// One line of the table: a step of the program and what it is held to.
struct Row {
    std::string step;
    Task task;
    std::string reference;
    Task referenceTask;
    std::optional<double> goal;  // the highest ratio to the reference that is good enough
};

struct Options {
    Plan plan;
    std::string only;  // run only the rows whose step contains this text
};

// A dialog of ours opened as the main menu opens it, kept until the repetition ends.
template <class D>
Task OpenDialogTask(DataStore& store)
{
    auto dialog = std::make_shared<D*>(nullptr);
    Task task;
    task.run = [&store, dialog] {
        *dialog = new D(store);
        ShowUntilPainted(**dialog, [dialog] { (*dialog)->Open(); });
    };
    task.finish = [dialog] {
        (*dialog)->CloseWindow(ui::kIdCancel);
        Settle();
    };
    return task;
}

// A reference window kept until the repetition ends.
Task ReferenceWindowTask(std::function<std::unique_ptr<QDialog>()> show)
{
    auto window = std::make_shared<std::unique_ptr<QDialog>>();
    Task task;
    task.run = [window, show] { *window = show(); };
    task.finish = [window] {
        window->reset();
        Settle();
    };
    return task;
}

// Start-up as the program does it: the data files opened and the main menu shown.
Task StartUpTask(std::function<void()> prepare, std::function<void()> finish)
{
    auto store = std::make_shared<std::unique_ptr<DataStore>>();
    auto menu = std::make_shared<std::unique_ptr<MainMenuDialog>>();
    Task task;
    task.prepare = [store, prepare] {
        prepare();
        *store = std::make_unique<DataStore>();
    };
    task.run = [store, menu] {
        *menu = std::make_unique<MainMenuDialog>(**store);
        ShowUntilPainted(**menu, [menu] { (*menu)->show(); });
    };
    task.finish = [store, menu, finish] {
        menu->reset();
        store->reset();
        Settle();
        finish();
    };
    return task;
}

// Every record read as a scan reads it, checked, and nothing done with it.
template <class Record>
Task ScanTask(const char* name)
{
    Task task;
    task.run = [name] {
        RecordFile file(name, Record::kSize);
        Record record;
        file.Open();
        IoCheck();
        while (!CheckedAtEnd(file)) {
            file.Read(record);
            IoCheck();
        }
    };
    return task;
}

[[noreturn]] void Abort(const std::string& what)
{
    std::fprintf(stderr, "telvara_bench: %s\n", what.c_str());
    std::exit(2);
}

// The far reader's LastReadId as the data set has it, written through the program's own
// user.dat so that what it holds stays what the file holds.
void ResetFarReader(const DataSet& data, DataStore& store)
{
    UserRecord user;
    user.SetName(data.FarReader());
    user.SetLastReadId(DataSet::kFarReaderLastRead);
    store.userFile.Seek(data.FarReaderRecord());
    IoCheck();
    store.userFile.Write(user);
    IoCheck();
}

MessageReaderDialog* OpenFarReader(const DataSet& data, DataStore& store, std::int16_t afterId)
{
    ReaderState state;
    state.CurrentUser = data.FarReader();
    state.CurrentId = afterId;
    auto* reader = new MessageReaderDialog(store, state);
    ShowUntilPainted(*reader, [reader] { reader->Open(); });
    return reader;
}

void ExpectOnShow(const MessageReaderDialog& reader, std::int16_t id, const char* step)
{
    if (reader.MessageOnShow() != id) {
        Abort(std::string(step) + " did not show message " + std::to_string(id));
    }
}

// A press in a far reader opened in prepare on the message after afterId, timed until the
// reader has painted what the press changed; it must then show message expected.
Task ReaderCommandTask(const DataSet& data, DataStore& store, std::int16_t afterId, int command,
                       std::int16_t expected, const char* step, std::function<void()> before = [] {})
{
    auto reader = std::make_shared<MessageReaderDialog*>(nullptr);
    Task task;
    task.prepare = [&data, &store, reader, afterId, before] {
        before();
        ResetFarReader(data, store);
        *reader = OpenFarReader(data, store, afterId);
    };
    task.run = [reader, command] {
        RunUntilPainted([reader, command] { (*reader)->Command(command); },
                        [reader](QWidget* window) { return window == *reader; }, PaintFrom::ActionEnd);
    };
    task.finish = [reader, expected, step] {
        ExpectOnShow(**reader, expected, step);
        (*reader)->CloseWindow(ui::kIdCancel);
        Settle();
    };
    return task;
}

// Next in a far reader on the last message: it crosses message.dat for nothing and says
// so in a box, which is answered; the reader shows the same message afterwards.
Task NextPastTheEndTask(const DataSet& data, DataStore& store, BoxAnswer& answer)
{
    auto reader = std::make_shared<MessageReaderDialog*>(nullptr);
    Task task;
    task.prepare = [&data, &store, &answer, reader] {
        ResetFarReader(data, store);
        *reader = OpenFarReader(data, store, DataSet::kFarReaderLastRead);
        answer.TakeSeen();
    };
    task.run = [reader] { (*reader)->Command(MessageReaderDialog::kIdNext); };
    task.finish = [&answer, reader] {
        if (answer.TakeSeen() != QStringList{QStringLiteral("Last Message in File")}) {
            Abort("Next past the last message did not say so");
        }
        ExpectOnShow(**reader, DataSet::kMessages + 1, "Next past the last message");
        (*reader)->CloseWindow(ui::kIdCancel);
        Settle();
    };
    return task;
}

// The reader's opening step for the far reader, who has read the first message: it
// crosses message.dat to the last one and marks it read.
Task FarReaderOpeningTask(const DataSet& data, DataStore& store)
{
    auto reader = std::make_shared<MessageReaderDialog*>(nullptr);
    Task task;
    task.prepare = [&data, &store] { ResetFarReader(data, store); };
    task.run = [&data, &store, reader] { *reader = OpenFarReader(data, store, DataSet::kFarReaderLastRead); };
    task.finish = [reader] {
        ExpectOnShow(**reader, DataSet::kMessages + 1, "the reader's opening");
        (*reader)->CloseWindow(ui::kIdCancel);
        Settle();
    };
    return task;
}

// OK in a selection window opened in prepare with the far reader chosen, timed until the
// reader it opens has painted.
Task ReaderFromSelectionTask(const DataSet& data, DataStore& store)
{
    auto pick = std::make_shared<UserPickDialog*>(nullptr);
    Task task;
    task.prepare = [&data, &store, pick] {
        ResetFarReader(data, store);
        *pick = new UserPickDialog(store);
        ShowUntilPainted(**pick, [pick] { (*pick)->Open(); });
        auto* users = qobject_cast<QListWidget*>((*pick)->ControlWidget(UserPickDialog::kIdUsers));
        users->setCurrentRow(users->count() - 1);
        if (users->currentItem()->text().toLatin1().toStdString() != data.FarReader()) {
            Abort("the far reader is not the last name of the selection");
        }
    };
    task.run = [pick] {
        RunUntilPainted([pick] { (*pick)->Command(UserPickDialog::kIdOk); },
                        [](QWidget* window) { return qobject_cast<MessageReaderDialog*>(window) != nullptr; },
                        PaintFrom::ActionStart);
    };
    task.finish = [pick] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* reader = qobject_cast<MessageReaderDialog*>(window)) {
                ExpectOnShow(*reader, DataSet::kMessages + 1, "the reader's opening");
                reader->CloseWindow(ui::kIdCancel);
            }
        }
        (*pick)->CloseWindow(ui::kIdCancel);
        Settle();
    };
    return task;
}

// The files read one after the other in 64 KiB chunks.
Task ChunkReadTask(std::vector<const char*> names)
{
    Task task;
    task.run = [names] {
        for (const char* name : names) {
            if (ReadInChunks(name) == 0) {
                std::fprintf(stderr, "telvara_bench: %s is empty\n", name);
            }
        }
    };
    return task;
}

Task CopyTask(const DataSet& data)
{
    Task task;
    task.run = [] { CopyThereAndBack("message.dat", "copy.tmp"); };
    task.finish = [&data] { data.RestoreMessages(); };
    return task;
}

// A letter button in a phone book opened in prepare, timed until the list has painted.
Task PhoneLetterTask(DataStore& store)
{
    auto book = std::make_shared<PhoneBookDialog*>(nullptr);
    Task task;
    task.prepare = [&store, book] {
        *book = new PhoneBookDialog(store);
        ShowUntilPainted(**book, [book] { (*book)->Open(); });
    };
    task.run = [book] {
        const int letter = PhoneBookDialog::kIdLetterA + (DataSet::kFullLetter - 'A');
        RunUntilPainted([book, letter] { (*book)->Command(letter); },
                        [book](QWidget* window) { return window == *book; }, PaintFrom::ActionEnd);
    };
    task.finish = [book] {
        auto* entries = qobject_cast<QListWidget*>((*book)->ControlWidget(PhoneBookDialog::kIdEntries));
        if (entries->count() != DataSet::kPhoneUnderOneLetter) {
            Abort("the phone book did not list every entry under the letter");
        }
        (*book)->CloseWindow(ui::kIdCancel);
        Settle();
    };
    return task;
}

// The names, sorted in prepare, put into the empty list of a window shown in prepare.
Task PresortedListTask()
{
    auto window = std::make_shared<std::unique_ptr<QDialog>>();
    auto names = std::make_shared<QStringList>();
    Task task;
    task.prepare = [window, names] {
        *names = ReadPhoneNames(DataSet::kFullLetter);
        *window = ShowEmptyList();
    };
    task.run = [window, names] {
        auto* list = (*window)->findChild<QListWidget*>();
        RunUntilPainted([list, names] { list->addItems(*names); },
                        [window](QWidget* painted) { return painted == window->get(); }, PaintFrom::ActionEnd);
    };
    task.finish = [window] {
        window->reset();
        Settle();
    };
    return task;
}

std::vector<Row> Rows(const DataSet& data, DataStore& store, BoxAnswer& answer)
{
    const auto nothing = [] {};
    std::vector<Row> rows;
    rows.push_back({"start-up to the main menu shown", StartUpTask(nothing, nothing),
                    "a bare Qt dialog of 16 widgets shown", ReferenceWindowTask(ShowBareDialog), 1.15});
    rows.push_back({"start-up with msgid.dat missing",
                    StartUpTask([&data] { data.RemoveCounter(); }, [&data] { data.RestoreCounter(); }),
                    "start-up with msgid.dat present", StartUpTask(nothing, nothing), std::nullopt});
    rows.push_back({"open Message Entry (30,720 names)", OpenDialogTask<MessageEntryDialog>(store),
                    "user.dat in 64 KiB chunks, names sorted, list filled, painted",
                    ReferenceWindowTask([] { return ShowNameList(ReadUserNames(true)); }), 2.0});
    rows.push_back({"open Settings (30,720 names)", OpenDialogTask<SetupDialog>(store),
                    "user.dat in 64 KiB chunks, list filled, painted",
                    ReferenceWindowTask([] { return ShowNameList(ReadUserNames(false)); }), 2.0});
    rows.push_back({"read user.dat through AtEnd + Read", ScanTask<UserRecord>("user.dat"),
                    "user.dat in 64 KiB chunks", ChunkReadTask({"user.dat"}), 3.0});
    rows.push_back({"read message.dat through AtEnd + Read", ScanTask<MessageRecord>("message.dat"),
                    "message.dat in 64 KiB chunks", ChunkReadTask({"message.dat"}), 3.0});
    rows.push_back({"open the reader selection (30,720 names)", OpenDialogTask<UserPickDialog>(store),
                    "user.dat in 64 KiB chunks, list filled, painted",
                    ReferenceWindowTask([] { return ShowNameList(ReadUserNames(false)); }), 2.0});
    rows.push_back({"open a reader on the last message", FarReaderOpeningTask(data, store),
                    "user.dat and message.dat in 64 KiB chunks", ChunkReadTask({"user.dat", "message.dat"}), 3.0});
    rows.push_back({"OK in the selection: reader on the last message", ReaderFromSelectionTask(data, store),
                    "user.dat and message.dat in 64 KiB chunks", ChunkReadTask({"user.dat", "message.dat"}), 3.0});

    const std::int16_t first = 2;
    const std::int16_t last = DataSet::kMessages + 1;
    rows.push_back({"Next from the first message to the last",
                    ReaderCommandTask(data, store, 1, MessageReaderDialog::kIdNext, last, "Next"),
                    "message.dat in 64 KiB chunks", ChunkReadTask({"message.dat"}), 3.0});
    rows.push_back({"Next past the last message (its box answered)", NextPastTheEndTask(data, store, answer),
                    "message.dat in 64 KiB chunks", ChunkReadTask({"message.dat"}), 3.0});
    rows.push_back({"Previous from the last message to the first",
                    ReaderCommandTask(data, store, first, MessageReaderDialog::kIdPrevious, first, "Previous"),
                    "message.dat in 64 KiB chunks", ChunkReadTask({"message.dat"}), 3.0});
    rows.push_back({"Find the caller of the last message",
                    ReaderCommandTask(data, store, 1, MessageReaderDialog::kIdFind, last, "Find",
                                      [&answer] { answer.TypeInNextPrompt(QString::fromLatin1(DataSet::LastCaller())); }),
                    "message.dat in 64 KiB chunks", ChunkReadTask({"message.dat"}), 3.0});
    // Deleting the first message rewrites every other one; message.dat is put back after.
    rows.push_back({"Delete the first message",
                    ReaderCommandTask(data, store, 1, MessageReaderDialog::kIdDelete, last, "Delete",
                                      [&data, &store] {
                                          data.RestoreMessages();
                                          store.messageFile.Open();
                                          IoCheck();
                                      }),
                    "message.dat copied there and back, one flush per file", CopyTask(data), 1.2});
    rows.push_back({"phone book letter of 32,768 names", PhoneLetterTask(store),
                    "presorted names into a list, painted", PresortedListTask(), 2.0});
    // The renumbering when the ids run out, on a message.dat full but for one message.
    rows.push_back({"renumber 32,765 messages and 32,768 users", RenumberingTask(data, store),
                    "message.dat and user.dat in 64 KiB chunks, one flush per file",
                    RenumberingReferenceTask(data, store), 1.5});
    return rows;
}

std::string Milliseconds(double ms)
{
    char text[32];
    std::snprintf(text, sizeof text, ms < 10 ? "%.2f ms" : ms < 1000 ? "%.1f ms" : "%.0f ms", ms);
    return text;
}

void PrintTable(const std::vector<Row>& rows, const Options& options)
{
    std::printf("| Step | Median | Min | Max | Reference | Reference median | Ratio | Goal |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const Row& row : rows) {
        if (!options.only.empty() && row.step.find(options.only) == std::string::npos) {
            continue;
        }
        const SideBySide timings = Measure(row.task, row.referenceTask, options.plan);
        const Timing& step = timings.step;
        const double ratio = step.Median() / timings.reference.Median();
        std::string goal = "—";
        if (row.goal) {
            char text[48];
            std::snprintf(text, sizeof text, "at most %.2f: %s", *row.goal, ratio <= *row.goal ? "met" : "not met");
            goal = text;
        }
        std::printf("| %s | %s | %s | %s | %s | %s | %.2f | %s |\n", row.step.c_str(), Milliseconds(step.Median()).c_str(),
                    Milliseconds(step.Min()).c_str(), Milliseconds(step.Max()).c_str(), row.reference.c_str(),
                    Milliseconds(timings.reference.Median()).c_str(), ratio, goal.c_str());
        std::fflush(stdout);
    }
}

Options ReadOptions(int argc, char* argv[])
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--repetitions" && i + 1 < argc) {
            options.plan.repetitions = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--only" && i + 1 < argc) {
            options.only = argv[++i];
        } else {
            std::fprintf(stderr, "usage: telvara_bench [--repetitions N] [--only TEXT]\n");
            std::exit(1);
        }
    }
    return options;
}

}  // namespace
}  // namespace telvara::bench

int main(int argc, char* argv[])
{
    using namespace telvara;
    using namespace telvara::bench;
    // Headless unless told otherwise: what is timed is the program's work, not a screen's.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const Options options = ReadOptions(argc, argv);

    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "telvara_bench: cannot make a temporary folder\n");
        return 2;
    }
    std::filesystem::current_path(folder.path().toStdString());
    const DataSet data(folder.path().toStdString());
    data.WriteAll();
    std::printf("Data in %s: user.dat %d records, message.dat %d, phone.dat %d; %d repetitions per step\n\n",
                folder.path().toLocal8Bit().constData(), DataSet::kUserRecords, DataSet::kMessages,
                DataSet::kPhoneEntries, options.plan.repetitions);

    // The files the dialogs work on, open as the main menu leaves them. The start-up rows
    // open stores of their own and rewrite msgid.dat, which no step reads through this one.
    DataStore store;
    store.OpenAll();
    BoxAnswer answer;
    PrintTable(Rows(data, store, answer), options);
    store.CloseAll();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    return 0;
}
