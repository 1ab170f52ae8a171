#include "desk_tray.h"

#include "cp1252.h"

#include <QActionGroup>
#include <QSystemTrayIcon>

#include <algorithm>

namespace telvara {
namespace {

constexpr int kFaceSizes[] = {16, 22, 24, 32, 44, 48, 64, 128, 256};

QIcon TrayFace(const char* face)
{
    QIcon icon;
    for (const int size : kFaceSizes) {
        icon.addFile(QStringLiteral(":/tray/tray-%1-%2.png").arg(QLatin1String(face)).arg(size), QSize(size, size));
    }
    return icon;
}

QString Waiting(int count)
{
    if (count == 0) {
        return QStringLiteral("no messages waiting");
    }
    return count == 1 ? QStringLiteral("1 message waiting") : QStringLiteral("%1 messages waiting").arg(count);
}

// A name as a menu entry's text: an "&" is shown, not taken for a shortcut letter.
QString MenuText(const std::string& name)
{
    return ui::FromCp1252(name).replace(QLatin1Char('&'), QLatin1String("&&"));
}

QString UserEntryText(const std::string& name, int count)
{
    return QStringLiteral("%1: %2").arg(MenuText(name), Waiting(count));
}

}  // namespace

QString WaitingToolTip(const WaitingCounts& counts, const std::string& deskUser)
{
    if (deskUser.empty()) {
        return QStringLiteral("Everybody: %1").arg(Waiting(counts.total));
    }
    return QStringLiteral("%1: %2").arg(ui::FromCp1252(deskUser), Waiting(counts.For(deskUser)));
}

DeskTray::DeskTray(Actions actions, QObject* parent)
    : QObject(parent), actions_(std::move(actions)), idleFace_(TrayFace("idle")), waitingFace_(TrayFace("waiting"))
{
    menu_.setTitle(QStringLiteral("Telvara"));
    connect(&menu_, &QMenu::aboutToHide, this, &DeskTray::OnMenuClosed, Qt::QueuedConnection);
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        icon_ = std::make_unique<QSystemTrayIcon>(idleFace_);
        icon_->setContextMenu(&menu_);
        connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) {
                Activate();
            }
        });
        icon_->show();
    }
}

DeskTray::~DeskTray() = default;

void DeskTray::Show(const WaitingCounts& counts, const std::string& deskUser)
{
    deskUser_ = deskUser;
    toolTip_ = WaitingToolTip(counts, deskUser);
    showsWaiting_ = (deskUser.empty() ? counts.total : counts.For(deskUser)) > 0;
    if (ListsTheUsersOf(counts)) {
        builtWhenClosed_.reset();
        UpdateMenu(counts);
    } else if (menu_.isVisible()) {
        builtWhenClosed_ = counts;
    } else {
        BuildMenu(counts);
    }
    if (icon_) {
        icon_->setIcon(Face());
        icon_->setToolTip(toolTip_);
    }
}

void DeskTray::Activate()
{
    if (deskUser_.empty()) {
        actions_.openSelection();
    } else {
        actions_.openReader(deskUser_);
    }
}

// The users with their counts, whose desk this is, the main menu's commands, Quit. Each
// entry runs after its signal has returned: choosing whose desk this is builds the menu
// again, which deletes the entry that was chosen.
void DeskTray::BuildMenu(const WaitingCounts& counts)
{
    constexpr auto later = Qt::QueuedConnection;
    menu_.clear();
    built_ = true;
    listed_ = counts;
    userEntries_.clear();
    deskChoices_.clear();
    if (counts.users.empty()) {
        menu_.addAction(QStringLiteral("No users yet: add them in Setup"))->setEnabled(false);
    }
    for (const auto& [name, count] : counts.users) {
        QAction* user = menu_.addAction(UserEntryText(name, count));
        userEntries_.push_back(user);
        connect(user, &QAction::triggered, this, [this, name = name] { actions_.openReader(name); }, later);
    }
    menu_.addSeparator();

    QMenu* desk = menu_.addMenu(QStringLiteral("This desk is for"));
    auto* choices = new QActionGroup(desk);
    std::vector<std::string> names{std::string()};
    for (const auto& entry : counts.users) {
        names.push_back(entry.first);
    }
    for (const std::string& name : names) {
        QAction* choice = desk->addAction(name.empty() ? QStringLiteral("Nobody") : MenuText(name));
        choice->setCheckable(true);
        choice->setChecked(name == deskUser_);
        choices->addAction(choice);
        deskChoices_.push_back(choice);
        connect(choice, &QAction::triggered, this, [this, name] { actions_.chooseDeskUser(name); }, later);
    }
    menu_.addSeparator();

    for (const Command& command : actions_.commands) {
        connect(menu_.addAction(command.text), &QAction::triggered, this, [run = command.run] { run(); }, later);
    }
    menu_.addSeparator();
    connect(menu_.addAction(actions_.quit.text), &QAction::triggered, this, [run = actions_.quit.run] { run(); },
            later);
}

}  // namespace telvara

namespace telvara {

bool DeskTray::ListsTheUsersOf(const WaitingCounts& counts) const
{
    return built_ && userEntries_.size() == counts.users.size() &&
           std::ranges::equal(listed_.users, counts.users, {}, &std::pair<std::string, int>::first,
                              &std::pair<std::string, int>::first);
}

// Only the entries whose count changed get a new text; an open menu stays as it is.
void DeskTray::UpdateMenu(const WaitingCounts& counts)
{
    for (std::size_t i = 0; i < counts.users.size(); ++i) {
        const auto& [name, count] = counts.users[i];
        if (listed_.users[i].second != count) {
            userEntries_[i]->setText(UserEntryText(name, count));
        }
    }
    listed_ = counts;
    for (std::size_t i = 0; i < deskChoices_.size(); ++i) {
        const bool chosen = i == 0 ? deskUser_.empty() : counts.users[i - 1].first == deskUser_;
        if (deskChoices_[i]->isChecked() != chosen) {
            deskChoices_[i]->setChecked(chosen);
        }
    }
}

// Runs after the menu has closed and its chosen entry has run.
void DeskTray::OnMenuClosed()
{
    if (builtWhenClosed_ && !menu_.isVisible()) {
        const WaitingCounts counts = std::move(*builtWhenClosed_);
        builtWhenClosed_.reset();
        BuildMenu(counts);
    }
}

}  // namespace telvara
