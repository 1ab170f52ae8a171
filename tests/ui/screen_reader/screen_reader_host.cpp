// A window of the program for a screen reader to read: the real dialog on a folder of the
// test's own, on the display and accessibility bus the test started. It opens the window
// named by its argument and answers "dump" lines on standard input with one JSON line of
// what every open window shows, control by control, for the test to hold the screen
// reader's view against.
//
//   screen_reader_host entry|reader|phonebook|newentry|setup

#include "data_store.h"
#include "dialog.h"
#include "file_bytes.h"
#include "message_entry_dialog.h"
#include "message_entry_test_support.h"
#include "message_reader_dialog.h"
#include "phone_book_dialog.h"
#include "phone_book_test_support.h"
#include "phone_entry_dialog.h"
#include "phone_prefill.h"
#include "reader_test_support.h"
#include "scrolling_static.h"
#include "setup_dialog.h"
#include "temp_folder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace telvara::test {
namespace {

// Fills in one stored message. The parameters are what differs between the office's messages; the
// user, the poster, the date and the text are the same for all of them, and the text holds a CR LF
// so that it has two lines.
ExpectedMessage Message(std::int16_t id, const std::string& caller, const std::string& phone, std::int16_t please,
                        std::int16_t urgent, const std::string& time)
{
    ExpectedMessage m;
    m.forUser = "Ann";
    m.callerName = caller;
    m.phone = phone;
    m.text = "Call about the invoice\r\nbefore Friday.";
    m.postedBy = "Joe";
    m.pleaseCall = please;
    m.urgent = urgent;
    m.time = time;
    m.date = "01/03/27";
    m.messageId = id;
    return m;
}

// The office the windows show: two users, three messages for Ann, a phone book under S,
// and a modem on COM2 dialled with the prefix 9.
void WriteOffice(const std::filesystem::path& folder)
{
    WriteFileBytes(folder / "user.dat", UserRecords({{"Ann", 1}, {"Bob", 1}}));
    WriteFileBytes(folder / "message.dat",
                   MessageRecords({Message(2, "Bob", "555-0198", 1, 1, "10:42"),
                                   Message(3, "Ren\xE9 Walters", "9", 0, 0, "11:05"),
                                   Message(4, "Sue", "555-0111", 1, 0, "12:30")}));
    // The counter stands at 5, one past the highest message id written above, 4.
    WriteFileBytes(folder / "msgid.dat", CounterFile(5));
    WriteFileBytes(folder / "dial.cfg", Concat({TextField("COM2", 5), TextField("2400", 6), TextField("9", 16)}));
    WriteFileBytes(folder / "phone.dat", PhoneFile({{'S', "Smith John", "Acme", "555-0134"},
                                                    {'S', "Sanders Eve", "", "555-0177"},
                                                    {'B', "Brown Al", "Brown & Co", "555-0101"}}));
}

// The first cast that fits decides, and qobject_cast also accepts derived classes, so the order of
// the tests matters. Texts come back as a string, check boxes and push buttons as an object with
// their checked state, and any other widget as JSON null.
QJsonValue Shown(QWidget* widget)
{
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->text();
    }
    if (auto* scrolling = qobject_cast<ui::ScrollingStatic*>(widget)) {
        return scrolling->ShownText();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        return edit->text();
    }
    if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
        return text->toPlainText();
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        return combo->currentText();
    }
    if (auto* list = qobject_cast<QListWidget*>(widget)) {
        // A list with nothing selected gives an empty string, not null, so it still reads as a
        // list.
        return list->currentItem() != nullptr ? list->currentItem()->text() : QString();
    }
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        return QJsonObject{{"text", box->text()}, {"checked", box->isChecked()}};
    }
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        return QJsonObject{{"text", button->text()}, {"checked", button->isChecked()}};
    }
    return {};
}

QJsonObject Dump()
{
    QJsonArray windows;
    // Hidden top-level windows are skipped. A Dialog adds its template name and controls to its
    // title, a message box adds its text, and any other window has only its title.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) {
            continue;
        }
        QJsonObject window{{"title", top->windowTitle()}};
        if (auto* dialog = qobject_cast<ui::Dialog*>(top)) {
            QJsonArray controls;
            // Only direct children count as controls: the inner widgets of a combo box or a text
            // field would otherwise turn up as controls of their own.
            for (QWidget* child : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                // A child without the property reads as id 0.
                const int id = child->property("controlId").toInt();
                if (child->property("decorative").toBool() || !child->isVisible()) {
                    continue;
                }
                // Screen coordinates, so that the rectangle does not depend on where the window
                // stands.
                const QPoint at = child->mapToGlobal(QPoint(0, 0));
                QJsonObject control{{"id", id}, {"class", child->metaObject()->className()}, {"shown", Shown(child)},
                                    {"focused", child->hasFocus()},
                                    {"rect", QJsonArray{at.x(), at.y(), child->width(), child->height()}}};
                controls.append(control);
            }
            window.insert("template", dialog->Template().name);
            window.insert("controls", controls);
        } else if (auto* box = qobject_cast<QMessageBox*>(top)) {
            window.insert("box", box->text());
        }
        windows.append(window);
    }
    // -2 means that nothing has the focus. It differs from 0, which a focused widget without a
    // controlId property gives.
    QWidget* focus = QApplication::focusWidget();
    return {{"windows", windows}, {"focus", focus != nullptr ? focus->property("controlId").toInt() : -2}};
}

}  // namespace
}  // namespace telvara::test

int main(int argc, char* argv[])
{
    using namespace telvara;
    // Counted before QApplication takes its own options out of argv, so Qt options on the command
    // line are refused too.
    if (argc != 2) {
        std::cerr << "usage: screen_reader_host entry|reader|phonebook|newentry|setup\n";
        return 2;
    }
    // The variable must be set before anything asks Qt for the configuration folder, so that the
    // run neither reads nor changes the user's own settings. Declared first, the folder is removed
    // only after the application and the store are gone.
    const QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    QApplication application(argc, argv);
    application.setApplicationName("telvara");
    test::TempFolder folder;
    test::WriteOffice(folder.Path());
    DataStore store;
    store.OpenAll();

    const std::string window = argv[1];
    if (window == "entry") {
        ui::OpenDialog<MessageEntryDialog>(store, test::FixedClock(test::kOpening));
    } else if (window == "reader") {
        OpenMessageReader(store, ReaderState{"Ann", 1, "", false}, nullptr);
    } else if (window == "phonebook") {
        ui::OpenDialog<PhoneBookDialog>(store);
    } else if (window == "newentry") {
        // The prefill has to be set before the dialog is opened.
        ThePhonePrefill().Set("Bob", "555-0198");
        ui::OpenDialog<PhoneEntryDialog>(store);
    } else if (window == "setup") {
        ui::OpenDialog<SetupDialog>(store);
    } else {
        std::cerr << "screen_reader_host: no window " << window << "\n";
        return 2;
    }

    // Standard input is watched from the event loop, so the windows stay alive and answer the
    // screen reader between two commands.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        std::string line;
        // At end of input the descriptor stays readable and would keep activating the notifier, so
        // it is switched off before quitting.
        if (!std::getline(std::cin, line)) {
            input.setEnabled(false);
            QApplication::quit();
            return;
        }
        if (line == "dump") {
            // Compact JSON has no line breaks, which keeps one answer to one line, and endl
            // flushes it at once to a waiting pipe.
            std::cout << QJsonDocument(test::Dump()).toJson(QJsonDocument::Compact).toStdString() << std::endl;
        }
    });
    // Printed once the window has been opened and the notifier connected, so the test can wait for
    // this line before it sends a command.
    std::cout << "ready" << std::endl;
    return application.exec();
}
