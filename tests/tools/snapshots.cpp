/*
 * Fills a store in a temporary working folder with sample users, messages and phone entries, opens
 * the dialogs over it one after another, and saves a picture of each while printing its size.
 * Records are written before the dialogs that are meant to show them. Calls that open a modal
 * window do not return until it closes, so their pictures are taken by a timer queued just before
 * the call, which also closes the window.
 */
#include "data_store.h"
#include "desk_chooser_dialog.h"
#include "desk_tray.h"
#include "dialog.h"
#include "forward_dialog.h"
#include "input_dialog.h"
#include "main_menu_dialog.h"
#include "message_app.h"
#include "message_box.h"
#include "message_entry_dialog.h"
#include "message_reader_dialog.h"
#include "phone_book_dialog.h"
#include "phone_edit_dialog.h"
#include "phone_entry_dialog.h"
#include "phone_prefill.h"
#include "setup_dialog.h"
#include "temp_folder.h"
#include "user_pick_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QStyle>
#include <QTimer>

#include <cstdio>

// Renders every dialog to a PNG in the folder given, to look at them as a user would.
namespace {

// Set in main before the first picture; Save and the timer callbacks read it.
QString g_folder;

void Save(QWidget* window, const QString& name)
{
    // As the user sees it: after the layouts and scroll bars have followed the last change.
    QApplication::processEvents();
    // grab paints the widget into a pixmap without reading the screen, so it also works on the
    // offscreen platform.
    window->grab().save(g_folder + "/" + name + ".png");
    std::printf("%s: %dx%d\n", qPrintable(name), window->width(), window->height());
}

// A message box with a plain title bar drawn above it (the offscreen platform has no window
// frame), to see whether its caption fits: the caption in bold beside a close box.
void SaveBox(const char* text, const char* caption, telvara::ui::MessageBoxStyle style, const QString& name)
{
    // Queued before the box opens, because ShowMessageBox blocks until it closes. The timer fires
    // inside the box's own event loop, and the 50 ms give the box time to come up.
    QTimer::singleShot(50, [name] {
        QWidget* box = QApplication::activeModalWidget();
        QApplication::processEvents();
        const QPixmap client = box->grab();
        const int bar = box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
        // The pixmap is sized in device pixels but painted in logical ones. At a ratio of 2, a box
        // of 300 by 100 with a bar of 24 gives 600 by 248 pixels, painted as 300 by 124.
        QPixmap framed(QSize(box->width(), box->height() + bar) * client.devicePixelRatio());
        framed.setDevicePixelRatio(client.devicePixelRatio());
        framed.fill(Qt::darkBlue);
        QPainter painter(&framed);
        QFont bold = box->font();
        bold.setBold(true);
        painter.setFont(bold);
        painter.setPen(Qt::white);
        // One bar's width stays free at each side, the right one for the close box. For a box 300
        // wide and a bar of 24 the caption has 252 from x 24 on, and a longer one is clipped
        // there, which is what the picture should reveal.
        painter.drawText(QRect(bar, 0, box->width() - 2 * bar, bar), Qt::AlignVCenter | Qt::AlignLeft,
                         box->windowTitle());
        // With the same numbers the close box is a square of 17 at x 279, y 3.
        painter.drawRect(box->width() - bar + 3, 3, bar - 7, bar - 7);
        painter.drawPixmap(0, bar, client);
        painter.end();
        framed.save(g_folder + "/" + name + ".png");
        std::printf("%s: %dx%d\n", qPrintable(name), box->width(), box->height());
        // Ends the box's loop whatever buttons it has; until then ShowMessageBox does not return.
        qobject_cast<QDialog*>(box)->done(0);
    });
    telvara::ui::ShowMessageBox(nullptr, text, caption, style);
}

}  // namespace

int main(int argc, char* argv[])
{
    // Both variables must be set before QApplication is built, since it chooses its platform while
    // being constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Window places from a folder of its own: neither the real ones nor another run's.
    const QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    QApplication application(argc, argv);
    // The fallback is read before TempFolder changes the working directory, so it names the folder
    // the program was started in.
    g_folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    // Declared ahead of the store, so the files are opened with the temporary folder as working
    // directory and the store is destroyed before that folder goes.
    telvara::test::TempFolder folder;
    telvara::DataStore store;
    store.OpenAll();

    telvara::MainMenuDialog menu(store);
    menu.show();
    Save(&menu, "main_menu");

    for (const char* name : {"Ann", "Bob", "Carol Jones"}) {
        store.user.SetName(name);
        // The sample messages further down get the ids 2 and 3, so both lie above this last read
        // id.
        store.user.SetLastReadId(1);
        store.userFile.Write(store.user);
    }
    auto* setup = telvara::ui::OpenDialog<telvara::SetupDialog>(store);
    Save(setup, "setup");
    // With the phone app chosen, the speed greyed.
    auto* phoneApp = telvara::ui::OpenDialog<telvara::SetupDialog>(store);
    qobject_cast<QComboBox*>(phoneApp->ControlWidget(telvara::SetupDialog::kIdPort))->setCurrentIndex(2);
    Save(phoneApp, "setup_phone_app");

    // A fixed clock keeps the time and date in the picture the same on every run.
    auto* entry = telvara::ui::OpenDialog<telvara::MessageEntryDialog>(
        store, [] { return telvara::ClockReading{2026, 3, 7, 9, 5}; });
    // The fields are taken by their position among the dialog's line edits; another one placed
    // ahead of them would shift both texts.
    entry->findChildren<QLineEdit*>().at(0)->setText("Jim Walters");
    entry->findChildren<QLineEdit*>().at(1)->setText("555-0134");
    Save(entry, "message_entry");

    auto* pick = telvara::ui::OpenDialog<telvara::UserPickDialog>(store);
    Save(pick, "user_pick");

    std::vector<std::string> names{"Ann", "Bob", "Carol Jones"};
    // Together with the three above this makes 43 names, used for the chooser's list and again for
    // the tray's counts.
    for (int i = 1; i <= 40; ++i) {
        names.push_back("User " + std::to_string(i));
    }
    auto* chooser = telvara::ui::OpenDialog<telvara::DeskChooserDialog>(names, "Bob", [](const std::string&) {});
    Save(chooser, "desk_chooser");

    telvara::DeskTray::Actions actions;
    for (const char* command : {"&Enter Message", "&Read Messages", "&Phone Book", "&Setup"}) {
        actions.commands.push_back({command, [] {}});
    }
    actions.quit = {"&Quit", [] {}};
    telvara::DeskTray tray(actions);
    telvara::WaitingCounts counts;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Ann gets 2, the others their index modulo 7. Index 7, "User 5", gives 0 and is left out
        // of the list. In all 37 names have messages waiting, 128 in total, while users still
        // counts all 43.
        const int waiting = i == 0 ? 2 : static_cast<int>(i % 7);
        if (waiting > 0) {
            counts.waiting.emplace_back(names[i], waiting);
        }
        counts.total += waiting;
    }
    counts.users = names.size();
    tray.Show(counts, "Ann");
    // popup returns at once, unlike exec, so the menu can be pictured by the next statement
    // without a timer.
    tray.Menu()->popup(QPoint(10, 10));
    Save(tray.Menu(), "tray_menu");
    tray.Menu()->hide();

    telvara::MessageRecord& message = store.message;
    message.SetForUser("Ann");
    message.SetCallerName("Jim Walters");
    message.SetPhone("555-0134");
    message.SetText("Called about the delivery for Thursday.\r\nPlease ring him back before noon; he is out "
                    "from one o'clock.\r\nHe says the order number is 4471-B, and that the second pallet "
                    "goes to the side door.\r\nIf he cannot be reached, his office knows the details.");
    message.SetPostedBy("Kim");
    message.SetPleaseCall(1);
    message.SetUrgent(1);
    message.SetTime("9:05 AM");
    message.SetDate("03/07/2026");
    message.SetMessageId(2);
    store.messageFile.Write(message);
    // The same record is written again: caller, phone, flags, time and date stay, and only the
    // text and the id differ from the first message.
    message.SetText("Short note.");
    message.SetMessageId(3);
    store.messageFile.Write(message);
    auto* reader = telvara::ui::OpenDialog<telvara::MessageReaderDialog>(
        store, telvara::ReaderState{"Ann", 1, "", false});
    Save(reader, "message_reader");
    // The forward chooser is modal over the reader: taken and cancelled from inside its loop.
    QTimer::singleShot(0, [] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* chooser = qobject_cast<telvara::ForwardDialog*>(window); chooser != nullptr && chooser->isVisible()) {
                Save(chooser, "forward_chooser");
                chooser->Command(telvara::ui::kIdCancel);
            }
        }
    });
    reader->Command(telvara::MessageReaderDialog::kIdForward);
    // Forward has returned by now, its chooser cancelled. The same reader goes on to the next
    // message, so anything the long text left behind, such as a scroll bar, would show in this
    // picture.
    reader->Command(telvara::MessageReaderDialog::kIdNext);
    Save(reader, "message_reader_short");
    const struct {
        char letter;
        const char* name;
        const char* company;
        const char* phone;
    } entries[] = {{'S', "Smith, Anna", "Hollis & Smith", "555-0161"}, {'S', "Sanders, Joe", "", "555-0199"},
                   {'S', "Schultz, Ren\xE9", "Acme Tools", "555-0112"}, {'B', "Brown, Ted", "", "555-0140"}};
    // One record serves all four writes, so each field is set on every pass, even to an empty
    // text. Otherwise "Brown, Ted" would keep the company of the entry before it.
    for (const auto& e : entries) {
        store.phone.SetSortLetter(e.letter);
        store.phone.SetName(e.name);
        store.phone.SetCompany(e.company);
        store.phone.SetPhone(e.phone);
        store.phoneFile.Write(store.phone);
    }
    auto* book = telvara::ui::OpenDialog<telvara::PhoneBookDialog>(store);
    // Letter ids run on from A: S is 18 places further, and three of the four entries above are
    // stored under it.
    book->Command(telvara::PhoneBookDialog::kIdLetterA + ('S' - 'A'));
    Save(book, "phone_book");

    telvara::ThePhonePrefill().Set("Jim Walters", "555-0134");
    auto* newEntry = telvara::ui::OpenDialog<telvara::PhoneEntryDialog>(store);
    newEntry->Command(telvara::PhoneEntryDialog::kIdLetterA + ('W' - 'A'));
    Save(newEntry, "phone_entry");

    auto* edit = telvara::ui::OpenDialog<telvara::PhoneEditDialog>(
        store, telvara::PhoneEditBuffer{0, "Smith, Anna", "555-0161", "Hollis & Smith", 'S'});
    Save(edit, "phone_edit");

    // Queued first for the same reason as in SaveBox: InputDialog blocks until the prompt is
    // closed, here by close after the picture.
    QTimer::singleShot(50, [] {
        QWidget* prompt = QApplication::activeModalWidget();
        prompt->findChild<QLineEdit*>()->setText("Ann Smith");
        Save(prompt, "input_dialog");
        prompt->close();
    });
    std::string buffer;
    telvara::ui::InputDialog(&menu, "Add User", "Input a New User", buffer, 36);

    using telvara::ui::MessageBoxStyle;
    // The temporary string lives until the end of the whole statement, so the pointer from c_str
    // stays valid while the box is open.
    SaveBox(telvara::SetAsideJournalText({"was written for other messages than this folder's message.dat holds",
                                          "renumber.jnl.set-aside"})
                .c_str(),
            "Telvara", MessageBoxStyle::OkExclamation, "box_journal_set_aside");
    SaveBox("No Messages found", "No Matches", MessageBoxStyle::Ok, "box_no_matches");
    SaveBox("OK to dial 555-0134?", "DIAL", MessageBoxStyle::YesNo, "box_dial");
    SaveBox("You must enter a sorting letter", "ERROR", MessageBoxStyle::OkExclamation, "box_error");
    SaveBox("Name and Number has been saved", " ", MessageBoxStyle::OkInformation, "box_saved");
    SaveBox("2 messages have not been stored. Quit and discard them?", "Quit", MessageBoxStyle::YesNoDefaultNo,
            "box_quit");
    SaveBox("Add 412 entries to the phone book? 3 are already there; 5 names will be cut to 35 characters; "
            "1 card is refused (line 1210: a card without a number (\"Dee Dunn\")).",
            "Phone Book", MessageBoxStyle::YesNo, "box_import");
    return 0;
}
