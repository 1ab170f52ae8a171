/*
 * Keeps the desk user's name in the settings as Unicode text, converting it from and to
 * Windows-1252, and looks a name up in user.dat by reading its records one after another.
 */
#include "desk_user.h"

#include "cp1252.h"
#include "io_error.h"
#include "record_file.h"
#include "records.h"

#include <QSettings>

#include <cerrno>

namespace telvara {
namespace {

constexpr const char* kDeskUserKey = "Desk/user";

}  // namespace

std::string SavedDeskUser()
{
    return ui::ToCp1252(QSettings().value(QLatin1String(kDeskUserKey)).toString());
}

void SaveDeskUser(const std::string& name)
{
    QSettings settings;
    settings.setValue(QLatin1String(kDeskUserKey), ui::FromCp1252(name));
}

bool UserDatLists(const std::string& name)
{
    // Without this test a removed user's record in the file would match the name.
    if (name == kRemovedName) {
        return false;
    }
    RecordFile users("user.dat", UserRecord::kSize);
    users.Open();
    if (const int code = TakeIoError(); code == ENOENT) {
        return false;
    } else if (code != 0) {
        FatalStop(code, users.Name());
    }
    UserRecord user;
    while (!CheckedAtEnd(users)) {
        users.Read(user);
        // Checked before the record is compared, so that a failed read is not taken for a user.
        IoCheck();
        if (user.NameIs(name)) {
            return true;
        }
    }
    return false;
}

}  // namespace telvara
