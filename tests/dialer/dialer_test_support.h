#pragma once

#include "case_name.h"
#include "data_store.h"
#include "dialog.h"
#include "file_bytes.h"
#include "dialer.h"
#include "pty_modem.h"
#include "stop_catcher.h"
#include "temp_folder.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace telvara::test {

// A dialog with a Dial button that dials its number, as the message reader's does.
class CallerDialog : public ui::Dialog {
public:
    static constexpr int kIdDial = 125;

    CallerDialog(DataStore& store, std::string number) : ui::Dialog("test_caller"), number_(std::move(number))
    {
        OnCommand(kIdDial, [this, &store] {
            Dialer(store, *this).Dial([this] { return std::optional<std::string>(number_); });
        });
    }

private:
    std::string number_;
};

inline Bytes DialRecord(std::string_view port, std::string_view baudRate, std::string_view dialPrefix)
{
    return Concat({TextField(port, 5), TextField(baudRate, 6), TextField(dialPrefix, 16)});
}


// A message box that no answer was queued for fails the test and is closed, so that the
// test goes on instead of waiting for the run's time-out.
class UnansweredBoxes : public QObject {
public:
    UnansweredBoxes() { QCoreApplication::instance()->installEventFilter(this); }
    ~UnansweredBoxes() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (auto* box = qobject_cast<QMessageBox*>(watched); box != nullptr && event->type() == QEvent::Show) {
            QTimer::singleShot(kPatienceMs, box, [box] {
                ADD_FAILURE() << "unexpected box \"" << box->text().toStdString() << "\" / \""
                              << box->windowTitle().toStdString() << "\"";
                box->buttons().front()->click();
            });
        }
        return false;
    }

private:
    static constexpr int kPatienceMs = 10000;
};

// A working folder with the data files, a pseudo-terminal as the modem, and both port
// names pointing at devices that do not exist until a test points one at the modem, so
// that no test ever reaches a real serial port.
class DialerTest : public ::testing::Test {
protected:
    DialerTest()
    {
        PointPortAt("COM1", Missing());
        PointPortAt("COM2", Missing());
    }
    ~DialerTest() override
    {
        ::unsetenv("TELVARA_COM1");
        ::unsetenv("TELVARA_COM2");
    }

    static void PointPortAt(std::string_view port, const std::string& device)
    {
        ::setenv(("TELVARA_" + std::string(port)).c_str(), device.c_str(), 1);
    }
    std::string Missing() const { return (folder_.Path() / "no-such-device").string(); }

    // Writes dial.cfg (when given) and opens the data files as start-up does.
    void Start(const std::optional<Bytes>& dial)
    {
        if (dial) {
            WriteFileBytes(folder_.Path() / "dial.cfg", *dial);
        }
        store_.OpenAll();
    }
    Bytes DialFile() const { return ReadFileBytes(folder_.Path() / "dial.cfg"); }

    StopCatcher stops_;
    UnansweredBoxes unanswered_;
    TempFolder folder_;
    PtyModem modem_;
    DataStore store_;
};

}  // namespace telvara::test
