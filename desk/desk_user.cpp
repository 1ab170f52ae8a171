/*
 * Stores one name in QSettings as Unicode, and gives it back in code page 1252.
 */
#include "desk_user.h"

#include "cp1252.h"

#include <QSettings>

namespace telvara {
namespace {

constexpr const char* kDeskUserKey = "Desk/user";

}  // namespace

std::string SavedDeskUser()
{
    // A key never saved gives a null string here, so nobody's desk.
    return ui::ToCp1252(QSettings().value(QLatin1String(kDeskUserKey)).toString());
}

void SaveDeskUser(const std::string& name)
{
    QSettings settings;
    settings.setValue(QLatin1String(kDeskUserKey), ui::FromCp1252(name));
}

}  // namespace telvara
