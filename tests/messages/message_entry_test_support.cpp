#include "message_entry_test_support.h"

#include "dialog_driver.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <stdexcept>

namespace telvara::test {

Bytes ExpectedMessage::Record() const
{
    Bytes record = Concat({
        TextField(forUser, 36),
        TextField(callerName, 36),
        TextField(phone, 16),
        TextField(text, 256),
        TextField(postedBy, 36),
        Int16Field(returnedCall),
        Int16Field(pleaseCall),
        Int16Field(willCallAgain),
        Int16Field(urgent),
        Int16Field(deleted),
        TextField(time, 11),
        TextField(date, 11),
        Int16Field(reserved),
        Int16Field(messageId),
    });
    if (record.size() != 416) {
        throw std::logic_error("a message record is 416 bytes");
    }
    return record;
}

Bytes EarlierMessage(std::int16_t id)
{
    ExpectedMessage earlier;
    earlier.forUser = "Ann";
    earlier.callerName = "Earlier caller " + std::to_string(id);
    earlier.phone = "555-0100";
    earlier.text = "Earlier message";
    earlier.postedBy = "Kim";
    earlier.time = "8:00 AM";
    earlier.date = "01/02/2026";
    earlier.messageId = id;
    return earlier.Record();
}

Bytes EarlierMessages(const std::vector<std::int16_t>& ids)
{
    Bytes all;
    for (const std::int16_t id : ids) {
        const Bytes one = EarlierMessage(id);
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

Bytes UserFile(const std::vector<std::string>& names)
{
    Bytes all;
    for (const std::string& name : names) {
        const Bytes one = Concat({TextField(name, 36), Int16Field(1)});
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

Bytes CounterFile(std::int16_t lastId)
{
    return Int16Field(lastId);
}

Office::Office(const Files& files)
{
    WriteFileBytes(folder_.Path() / "user.dat", UserFile(files.users));
    WriteFileBytes(folder_.Path() / "message.dat", files.messages);
    if (files.counter) {
        WriteFileBytes(folder_.Path() / "msgid.dat", *files.counter);
    }
    store_.OpenAll();
}

ClockReading At(int year, int month, int day, int hour, int minute)
{
    return ClockReading{year, month, day, hour, minute};
}

Clock FixedClock(ClockReading reading)
{
    return [reading] { return reading; };
}

EntryWindow::EntryWindow(DataStore& store, Clock clock)
    : dialog_(ui::OpenDialog<MessageEntryDialog>(store, std::move(clock)))
{
}

EntryWindow::~EntryWindow()
{
    delete dialog_.data();
    Settle();
}

bool EntryWindow::StillOpen() const
{
    Settle();
    return !dialog_.isNull() && dialog_->isVisible();
}

QWidget* FocusOn(MessageEntryDialog& dialog, int id)
{
    dialog.activateWindow();
    QApplication::setActiveWindow(&dialog);
    QWidget* control = dialog.ControlWidget(id);
    if (control == nullptr) {
        return nullptr;
    }
    control->setFocus(Qt::OtherFocusReason);
    return QApplication::focusWidget() == control ? control : nullptr;
}

int FocusedId()
{
    const QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) {
        return -1;
    }
    const QVariant id = focus->property("controlId");
    return id.isValid() ? id.toInt() : -1;
}

void Press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) {
        throw std::logic_error("no widget has the keyboard focus");
    }
    QTest::keyClick(focus, key, modifiers);
}

void TypeIntoFocus(const QString& text)
{
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) {
        throw std::logic_error("no widget has the keyboard focus");
    }
    TypeKeys(focus, text);
}

void TypeCharacters(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

QString BoxText(const MessageEntryDialog& dialog, int id)
{
    QWidget* control = dialog.ControlWidget(id);
    if (auto* line = qobject_cast<QLineEdit*>(control)) {
        return line->text();
    }
    if (auto* lines = qobject_cast<QPlainTextEdit*>(control)) {
        return lines->toPlainText();
    }
    throw std::logic_error("control " + std::to_string(id) + " is not an edit box");
}

bool Ticked(const MessageEntryDialog& dialog, int id)
{
    return ControlOf<QCheckBox>(dialog, id)->isChecked();
}

}  // namespace telvara::test
