#pragma once

#include "data_store.h"
#include "dialog_driver.h"
#include "file_bytes.h"
#include "setup_dialog.h"
#include "temp_folder.h"

#include <QPointer>

#include <filesystem>
#include <optional>
#include <string_view>

namespace telvara::test {

inline Bytes UserBytes(std::string_view name, std::int16_t lastReadId)
{
    return Concat({TextField(name, 36), Int16Field(lastReadId)});
}

inline Bytes DialBytes(std::string_view port, std::string_view baudRate, std::string_view dialPrefix)
{
    return Concat({TextField(port, 5), TextField(baudRate, 6), TextField(dialPrefix, 16)});
}

// A working folder with the data files as start-up leaves them, and the settings dialog
// over them. Files given here are written before start-up opens them.
class SetupFixture {
public:
    SetupFixture(const Bytes& users, const std::optional<Bytes>& dial)
    {
        WriteFileBytes(folder_.Path() / "user.dat", users);
        if (dial) {
            WriteFileBytes(folder_.Path() / "dial.cfg", *dial);
        }
        store.OpenAll();
    }
    ~SetupFixture()
    {
        delete dialog;
        Settle();
    }

    SetupDialog* Open()
    {
        dialog = ui::OpenDialog<SetupDialog>(store);
        return dialog;
    }

    std::filesystem::path File(const char* name) const { return folder_.Path() / name; }
    Bytes Users() const { return ReadFileBytes(File("user.dat")); }
    Bytes Dial() const { return ReadFileBytes(File("dial.cfg")); }

private:
    TempFolder folder_;

public:
    DataStore store;
    QPointer<SetupDialog> dialog;
};

}  // namespace telvara::test

#include <QString>
#include <QStringList>

#include <ostream>

// Readable failure messages for Qt strings in this test program.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& lines, std::ostream* out)
{
    *out << '{';
    for (qsizetype i = 0; i < lines.size(); ++i) {
        *out << (i == 0 ? "" : ", ") << '"' << lines[i].toStdString() << '"';
    }
    *out << '}';
}
