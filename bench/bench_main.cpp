// Times each step of Telvara on files at their design limits, each beside a reference that
// does the same work the tight way on the same data in the same run (plain reads, records at
// their offsets, stock Qt widgets in the same number and places as the step's window), and
// prints a table of the figures and their ratios.

#include "box_answer.h"
#include "cp1252.h"
#include "data_set.h"
#include "export_run.h"
#include "painting.h"
#include "references.h"
#include "renumbering_steps.h"
#include "start_up.h"
#include "timing.h"

#include "data_store.h"
#include "dialog.h"
#include "input_dialog.h"
#include "io_error.h"
#include "main_menu_dialog.h"
#include "message_entry_dialog.h"
#include "message_reader_dialog.h"
#include "phone_book_dialog.h"
#include "message_reading.h"
#include "record_file.h"
#include "records.h"
#include "setup_dialog.h"
#include "user_pick_dialog.h"
#include "list_order.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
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

// The shapes of the windows the steps open or change, each taken once from one of ours
// built and never shown.
struct Shapes {
    WindowShape mainMenu, messageEntry, setup, userPick, reader, phoneBook, prompt;
};

template <class D, class... Args>
WindowShape ShapeOfBuilt(Args&&... args)
{
    const std::unique_ptr<D> dialog = std::make_unique<D>(std::forward<Args>(args)...);
    return ShapeOf(*dialog);
}

Shapes TakeShapes(DataStore& store)
{
    Shapes shapes;
    shapes.mainMenu = ShapeOfBuilt<MainMenuDialog>(store);
    shapes.messageEntry = ShapeOfBuilt<MessageEntryDialog>(store);
    shapes.setup = ShapeOfBuilt<SetupDialog>(store);
    shapes.userPick = ShapeOfBuilt<UserPickDialog>(store);
    shapes.reader = ShapeOfBuilt<MessageReaderDialog>(store, ReaderState{});
    shapes.phoneBook = ShapeOfBuilt<PhoneBookDialog>(store);
    shapes.prompt = ShapeOfBuilt<ui::Dialog>(QString::fromLatin1(ui::InputPromptDialog::kTemplate));
    return shapes;
}

std::string Widgets(const WindowShape& shape)
{
    return std::to_string(shape.controls.size()) + " widgets";
}

// A bare window of the shape built, filled and shown until painted, kept until the
// repetition ends: the reference of a step that opens a window.
Task BareWindowTask(const WindowShape& shape, std::function<void(QDialog&)> fill)
{
    auto window = std::make_shared<std::unique_ptr<QDialog>>();
    Task task;
    task.run = [&shape, window, fill] {
        *window = BuildBareWindow(shape);
        fill(**window);
        ShowUntilPainted(**window, [window] { (*window)->show(); });
    };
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
        (*store)->OpenAll();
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

// The stepper's LastReadId back to 1, so that a reader starts at the first of the 64.
void ResetStepper(const DataSet& data, DataStore& store)
{
    UserRecord user;
    user.SetName(data.Stepper());
    user.SetLastReadId(1);
    store.userFile.Seek(data.StepperRecord());
    IoCheck();
    store.userFile.Write(user);
    IoCheck();
}

constexpr std::int16_t StepperId(int k)
{
    return static_cast<std::int16_t>(DataSet::kStepperFirst + DataSet::kStepperEvery * k + 2);
}

// A reader opened in prepare on the stepper's first message; Next pressed until the last,
// each press timed until the reader has painted what it changed.
Task StepThroughTask(const DataSet& data, DataStore& store)
{
    auto reader = std::make_shared<MessageReaderDialog*>(nullptr);
    Task task;
    task.prepare = [&data, &store, reader] {
        ResetStepper(data, store);
        ReaderState state;
        state.CurrentUser = data.Stepper();
        state.CurrentId = 1;
        *reader = new MessageReaderDialog(store, state);
        ShowUntilPainted(**reader, [reader] { (*reader)->Open(); });
        ExpectOnShow(**reader, StepperId(0), "the stepper's reader");
    };
    task.run = [reader] {
        for (int k = 1; k < DataSet::kStepperMessages; ++k) {
            RunUntilPainted([reader] { (*reader)->Command(MessageReaderDialog::kIdNext); },
                            [reader](QWidget* window) { return window == *reader; }, PaintFrom::ActionEnd);
        }
    };
    task.finish = [reader] {
        ExpectOnShow(**reader, StepperId(DataSet::kStepperMessages - 1), "Next through 64 messages");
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

// The reader's opening the tight way: the user's next message found in message.dat, the
// user's records in user.dat marked, and a bare reader window showing it built and painted.
std::unique_ptr<QDialog> OpenBareReader(const DataSet& data, const Shapes& shapes, std::int16_t afterId)
{
    const std::optional<Record> found = NextFor(data.FarReader(), afterId);
    if (!found || MessageId(found->data()) != DataSet::kMessages + 1) {
        Abort("the reference did not find the far reader's last message");
    }
    MarkReadInUserFile(data.FarReader(), MessageId(found->data()));
    std::unique_ptr<QDialog> reader = BuildBareWindow(shapes.reader);
    ShowMessageIn(*reader, found->data());
    QDialog* shown = reader.get();
    ShowUntilPainted(*shown, [shown] { shown->show(); });
    return reader;
}

// The reference of the reader's opening; with the user's LastReadId looked up in user.dat
// first, the reference of the selection's OK.
Task BareReaderOpeningTask(const DataSet& data, DataStore& store, const Shapes& shapes, bool lookUpLastRead)
{
    auto reader = std::make_shared<std::unique_ptr<QDialog>>();
    Task task;
    task.prepare = [&data, &store] { ResetFarReader(data, store); };
    task.run = [&data, &shapes, reader, lookUpLastRead] {
        std::int16_t after = DataSet::kFarReaderLastRead;
        if (lookUpLastRead) {
            const std::optional<std::int16_t> lastRead = LastReadIdOf(data.FarReader());
            if (!lastRead) {
                Abort("the reference did not find the far reader in user.dat");
            }
            after = *lastRead;
        }
        *reader = OpenBareReader(data, shapes, after);
    };
    task.finish = [reader] {
        reader->reset();
        Settle();
    };
    return task;
}

// A bare reader window shown in prepare on the message of record index shownRecord; the
// work changes it, timed until it has painted again (or, for a box, until it is answered).
Task BareReaderCommandTask(const DataSet& data, DataStore& store, const Shapes& shapes, std::size_t shownRecord,
                           std::function<void(QDialog&)> work, bool waitForPaint = true,
                           std::function<void()> before = [] {}, std::function<void()> after = [] {})
{
    auto reader = std::make_shared<std::unique_ptr<QDialog>>();
    Task task;
    task.prepare = [&data, &store, &shapes, reader, shownRecord, before] {
        before();
        ResetFarReader(data, store);
        *reader = BuildBareWindow(shapes.reader);
        ShowMessageIn(**reader, RecordAt("message.dat", MessageRecord::kSize, shownRecord).data());
        QDialog* shown = reader->get();
        ShowUntilPainted(*shown, [shown] { shown->show(); });
    };
    task.run = [reader, work, waitForPaint] {
        if (!waitForPaint) {
            work(**reader);
            return;
        }
        QDialog* shown = reader->get();
        RunUntilPainted([shown, work] { work(*shown); }, [shown](QWidget* window) { return window == shown; },
                        PaintFrom::ActionEnd);
    };
    task.finish = [reader, after] {
        reader->reset();
        Settle();
        after();
    };
    return task;
}

// The message found shown in the bare reader; it must be the one the step shows.
void ShowFound(QDialog& reader, const std::optional<Record>& found, std::int16_t expected, const char* what)
{
    if (!found || MessageId(found->data()) != expected) {
        Abort(std::string("the reference of ") + what + " did not find message " + std::to_string(expected));
    }
    ShowMessageIn(reader, found->data());
}

// A bare box over the bare reader, answered as the program's box is.
void TellInBareBox(QDialog& reader, const char* text, const char* caption)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(caption), QString::fromLatin1(text), QMessageBox::Ok,
                    &reader);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
}

// A bare prompt in the shape of ours over the bare reader, answered as ours is; the text
// typed into it.
std::string AskInBarePrompt(QDialog& reader, const Shapes& shapes)
{
    std::unique_ptr<QDialog> prompt = BuildBareWindow(shapes.prompt, &reader);
    prompt->setWindowTitle(QStringLiteral("Search"));
    qobject_cast<QLabel*>(BareControl(*prompt, 100))->setText(QStringLiteral("Enter Name to Search for"));
    prompt->setWindowModality(Qt::WindowModal);
    if (prompt->exec() != QDialog::Accepted) {
        Abort("the bare prompt was not answered with OK");
    }
    return ui::ToCp1252(qobject_cast<QLineEdit*>(BareControl(*prompt, 101))->text());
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

// The reference of a letter: a bare phone book window shown in prepare; phone.dat read,
// the names under the letter sorted on folded keys and put into its list, timed until it
// has painted.
Task BarePhoneLetterTask(const Shapes& shapes)
{
    auto window = std::make_shared<std::unique_ptr<QDialog>>();
    Task task;
    task.prepare = [&shapes, window] {
        *window = BuildBareWindow(shapes.phoneBook);
        QDialog* shown = window->get();
        ShowUntilPainted(*shown, [shown] { shown->show(); });
    };
    task.run = [window] {
        QDialog* shown = window->get();
        RunUntilPainted(
            [shown] {
                FillList(*shown, PhoneBookDialog::kIdEntries, SortedByFoldedKeys(PhoneNames(DataSet::kFullLetter)));
            },
            [shown](QWidget* painted) { return painted == shown; }, PaintFrom::ActionEnd);
    };
    task.finish = [window] {
        if (qobject_cast<QListWidget*>(BareControl(**window, PhoneBookDialog::kIdEntries))->count() !=
            DataSet::kPhoneUnderOneLetter) {
            Abort("the reference did not list every entry under the letter");
        }
        window->reset();
        Settle();
    };
    return task;
}

// The order the references sort in must be the sorted list's: checked once on the names
// under the full letter, outside the clock.
void CheckReferenceOrder()
{
    const std::vector<std::string> names = PhoneNames(DataSet::kFullLetter);
    const std::vector<std::string_view> texts(names.begin(), names.end());
    QStringList listed;
    for (const std::size_t index : ui::SortedOrder(texts)) {
        listed << ui::FromCp1252(names[index]);
    }
    if (SortedByFoldedKeys(names) != listed) {
        Abort("the references sort otherwise than a sorted list");
    }
}

std::vector<Row> Rows(const DataSet& data, DataStore& store, BoxAnswer& answer, const Shapes& shapes)
{
    const auto nothing = [] {};
    std::vector<Row> rows;

    // In this process: the files opened and the main menu built and painted, without and
    // with msgid.dat (the whole start-up as a process is the table before this one).
    rows.push_back({"start-up with msgid.dat missing (in process)",
                    StartUpTask([&data] { data.RemoveCounter(); }, [&data] { data.RestoreCounter(); }),
                    "start-up with msgid.dat present", StartUpTask(nothing, nothing), std::nullopt});

    // The windows that list user.dat's names.
    rows.push_back({"open Message Entry (30,720 names)", OpenDialogTask<MessageEntryDialog>(store),
                    "user.dat read, names sorted on folded keys, into a bare window of " +
                        Widgets(shapes.messageEntry) + ", painted",
                    BareWindowTask(shapes.messageEntry,
                                   [](QDialog& window) {
                                       FillList(window, MessageEntryDialog::kIdRecipients,
                                                SortedByFoldedKeys(UserNames()));
                                   }),
                    2.0});
    rows.push_back({"open Settings (30,720 names)", OpenDialogTask<SetupDialog>(store),
                    "user.dat and dial.cfg read, names into a bare window of " + Widgets(shapes.setup) + ", painted",
                    BareWindowTask(shapes.setup,
                                   [](QDialog& window) {
                                       FillList(window, SetupDialog::kIdUsers, InFileOrder(UserNames()));
                                       ReadInChunks("dial.cfg");
                                   }),
                    2.0});
    rows.push_back({"read user.dat through AtEnd + Read", ScanTask<UserRecord>("user.dat"),
                    "user.dat in 64 KiB chunks", ChunkReadTask({"user.dat"}), 3.0});
    rows.push_back({"read message.dat through AtEnd + Read", ScanTask<MessageRecord>("message.dat"),
                    "message.dat in 64 KiB chunks", ChunkReadTask({"message.dat"}), 3.0});
    rows.push_back({"open the reader selection (30,720 names)", OpenDialogTask<UserPickDialog>(store),
                    "user.dat read, names into a bare window of " + Widgets(shapes.userPick) + ", painted",
                    BareWindowTask(shapes.userPick,
                                   [](QDialog& window) {
                                       FillList(window, UserPickDialog::kIdUsers, InFileOrder(UserNames()));
                                   }),
                    2.0});

    // The reader: each step crosses message.dat for the far reader.
    const std::string bareReader = "a bare reader of " + Widgets(shapes.reader);
    rows.push_back({"open a reader on the last message", FarReaderOpeningTask(data, store),
                    "user.dat and message.dat read, the message found, user.dat marked, " + bareReader + " painted",
                    BareReaderOpeningTask(data, store, shapes, false), 3.0});
    rows.push_back({"OK in the selection: reader on the last message", ReaderFromSelectionTask(data, store),
                    "as the line above, with the LastReadId found in user.dat first",
                    BareReaderOpeningTask(data, store, shapes, true), 3.0});

    const std::int16_t first = 2;
    const std::int16_t last = DataSet::kMessages + 1;
    const std::size_t firstRecord = 0;
    const std::size_t lastRecord = DataSet::kMessages - 1;
    rows.push_back({"Next from the first message to the last",
                    ReaderCommandTask(data, store, 1, MessageReaderDialog::kIdNext, last, "Next"),
                    "the first record looked at, message.dat read after it, the next found, user.dat marked, "
                    "shown in " + bareReader + ", painted",
                    BareReaderCommandTask(data, store, shapes, firstRecord,
                                          [&data, last](QDialog& reader) {
                                              // The message on show looked at in its place, then the
                                              // records after it.
                                              RecordAt("message.dat", MessageRecord::kSize, firstRecord);
                                              ShowFound(reader, NextFor(data.FarReader(), first, firstRecord + 1),
                                                        last, "Next");
                                              MarkReadInUserFile(data.FarReader(), last);
                                          }),
                    3.0});
    rows.push_back({"Next through one user's 64 messages (63 presses)", StepThroughTask(data, store),
                    "each press: the record on show looked at, message.dat read after it to the next, user.dat "
                    "marked, shown in " + bareReader + ", painted",
                    BareReaderCommandTask(
                        data, store, shapes, DataSet::kStepperFirst,
                        [&data](QDialog& reader) {
                            std::size_t onShow = DataSet::kStepperFirst;
                            for (int k = 1; k < DataSet::kStepperMessages; ++k) {
                                QDialog* shown = &reader;
                                RunUntilPainted(
                                    [&] {
                                        const std::vector<char> current =
                                            RecordAt("message.dat", MessageRecord::kSize, onShow);
                                        std::size_t found = 0;
                                        ShowFound(reader,
                                                  NextFor(data.Stepper(), MessageId(current.data()), onShow + 1,
                                                          &found),
                                                  StepperId(k), "Next through 64 messages");
                                        onShow = found;
                                        MarkReadInUserFile(data.Stepper(), StepperId(k));
                                    },
                                    [shown](QWidget* window) { return window == shown; }, PaintFrom::ActionEnd);
                            }
                        },
                        false, [&data, &store] { ResetStepper(data, store); }),
                    1.2});
    rows.push_back({"Next past the last message (its box answered)", NextPastTheEndTask(data, store, answer),
                    "the last record looked at, nothing after it, a bare box answered",
                    BareReaderCommandTask(data, store, shapes, lastRecord,
                                          [&data, &answer, last](QDialog& reader) {
                                              RecordAt("message.dat", MessageRecord::kSize, lastRecord);
                                              if (NextFor(data.FarReader(), last, lastRecord + 1)) {
                                                  Abort("the reference found a message past the last");
                                              }
                                              TellInBareBox(reader, "Last Message in File", "  ");
                                              if (answer.TakeSeen() != QStringList{"Last Message in File"}) {
                                                  Abort("the reference's box was not answered");
                                              }
                                          },
                                          false),
                    3.0});
    rows.push_back({"Previous from the last message to the first",
                    ReaderCommandTask(data, store, first, MessageReaderDialog::kIdPrevious, first, "Previous"),
                    "message.dat read, the latest before found, shown in " + bareReader + ", painted",
                    BareReaderCommandTask(data, store, shapes, lastRecord,
                                          [&data, first, last](QDialog& reader) {
                                              ShowFound(reader, LatestBelowFor(data.FarReader(), last), first,
                                                        "Previous");
                                          }),
                    3.0});
    rows.push_back({"Find the caller of the last message",
                    ReaderCommandTask(data, store, 1, MessageReaderDialog::kIdFind, last, "Find",
                                      [&answer] { answer.TypeInNextPrompt(QString::fromLatin1(DataSet::LastCaller())); }),
                    "a bare prompt answered, message.dat read, the caller found, shown in " + bareReader +
                        ", painted",
                    BareReaderCommandTask(
                        data, store, shapes, firstRecord,
                        [&shapes, last](QDialog& reader) {
                            const std::string caller = AskInBarePrompt(reader, shapes);
                            ShowFound(reader, FirstFromCaller(caller), last, "Find");
                        },
                        true, [&answer] { answer.TypeInNextPrompt(QString::fromLatin1(DataSet::LastCaller())); }),
                    3.0});
    // Deleting the first message rewrites every other one; message.dat is put back after.
    const auto restoreMessages = [&data, &store] {
        data.RestoreMessages();
        store.messageFile.Open();
        IoCheck();
    };
    rows.push_back({"Delete the first message",
                    ReaderCommandTask(data, store, 1, MessageReaderDialog::kIdDelete, last, "Delete", restoreMessages),
                    "one streaming pass into tempmess.dat, one flush, the rename, the folder's flush; the next "
                    "shown in " + bareReader + ", painted",
                    BareReaderCommandTask(
                        data, store, shapes, firstRecord,
                        [&data, first, last](QDialog& reader) {
                            const auto next = StreamWithout(first, data.FarReader(), "tempmess.dat");
                            if (!next || MessageId(next->data()) != last) {
                                Abort("the reference of Delete did not find the next message");
                            }
                            ShowMessageIn(reader, next->data());
                        },
                        true, restoreMessages, restoreMessages),
                    1.2});

    // The phone book.
    rows.push_back({"phone book letter of 32,768 names", PhoneLetterTask(store),
                    "phone.dat read, names sorted on folded keys, into a bare window of " +
                        Widgets(shapes.phoneBook) + ", painted",
                    BarePhoneLetterTask(shapes), 2.0});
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
    if (IsStartUpRole(argc, argv)) {
        return RunStartUpRole(argc, argv);
    }
    if (IsExportRole(argc, argv)) {
        return RunExportRole(argc, argv);
    }
    // Headless unless told otherwise: what is timed is the program's work, not a screen's.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Window places and whose desk this is from a folder of the run's own, for this process
    // and the start-ups it runs.
    const QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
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
    CheckReferenceOrder();
    const Shapes shapes = TakeShapes(store);
    if (options.only.empty() || std::string("start-up").find(options.only) != std::string::npos) {
        PrintStartUpTable(data.Folder(), shapes.mainMenu, options.plan.repetitions, argv[0]);
    }
    if (options.only.empty() || std::string("--export-csv").find(options.only) != std::string::npos) {
        PrintExportRow(data.Folder(), options.plan.repetitions);
    }
    PrintTable(Rows(data, store, answer, shapes), options);
    store.CloseAll();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    return 0;
}
