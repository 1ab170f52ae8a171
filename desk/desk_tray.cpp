/*
 * Turns each set of waiting counts into a tooltip, an icon face and a menu. Show first stores the
 * desk user, then reduces the counts to a Shown value and compares it with the one the menu was
 * built from, to choose between leaving the menu, changing texts in place, rebuilding it, or
 * putting the rebuild off until it closes. Clicks and menu entries go out through the callbacks in
 * actions_. The icon is optional, and everything else works without it.
 */
#include "desk_tray.h"

#include "cp1252.h"
#include "desk_chooser_dialog.h"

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

// A text as a menu entry's: an "&" is shown, not taken for a shortcut letter.
QString ShownAsEntry(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

QString MenuText(const std::string& name)
{
    return ShownAsEntry(ui::FromCp1252(name));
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
    // Queued, as the entries' own connections are, so that a rebuild, which deletes the entries,
    // does not happen in the middle of the menu's hiding.
    connect(&menu_, &QMenu::aboutToHide, this, &DeskTray::OnMenuClosed, Qt::QueuedConnection);
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        icon_ = std::make_unique<QSystemTrayIcon>(idleFace_);
        // The icon does not take ownership of the menu. icon_ is declared after menu_, so it is
        // destroyed first and does not outlive the menu it points to.
        icon_->setContextMenu(&menu_);
        connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) {
                Activate();
            }
        });
        icon_->show();
    }
}

// Defined here because the header only declares QSystemTrayIcon, and the unique_ptr needs the
// complete type to delete it.
DeskTray::~DeskTray() = default;

void DeskTray::Show(const WaitingCounts& counts, const std::string& deskUser)
{
    // Must come before ShownFor, which reads deskUser_ to build the head text and to leave the
    // desk's own user out of the list.
    deskUser_ = deskUser;
    toolTip_ = WaitingToolTip(counts, deskUser);
    showsWaiting_ = (deskUser.empty() ? counts.total : counts.For(deskUser)) > 0;
    Shown shown = ShownFor(counts);
    // Say the open menu lists Ann: 2 and Bob: 1. Ann going to 3 only changes a text, but Bob going
    // to 3 puts him first, so the entries differ and the rebuild waits. A later Show replaces the
    // waiting version, or drops it when the menu on show can be kept after all.
    if (built_ && shown == shown_) {
        builtWhenClosed_.reset();
    } else if (built_ && shown.SameEntries(shown_)) {
        builtWhenClosed_.reset();
        UpdateMenu(shown);
    } else if (menu_.isVisible()) {
        builtWhenClosed_ = std::move(shown);
    } else {
        BuildMenu(shown);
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

void DeskTray::ChooseDesk()
{
    // chooser_ is a QPointer and turns null when the dialog is deleted, so at most one chooser is
    // open and the next one asks for the names afresh.
    if (chooser_) {
        chooser_->raise();
        chooser_->activateWindow();
        return;
    }
    chooser_ = ui::OpenDialog<DeskChooserDialog>(actions_.userNames ? actions_.userNames() : std::vector<std::string>{},
                                                 deskUser_, actions_.chooseDeskUser);
}

bool DeskTray::Shown::SameEntries(const Shown& other) const
{
    // Names must match in order as well as in content, because UpdateMenu pairs entries by
    // position. The head's text is left out, as it can be changed in place; noUsers is not, since
    // it decides whether there is a head entry at all.
    return more == other.more && noUsers == other.noUsers &&
           std::ranges::equal(waiting, other.waiting, {}, &std::pair<std::string, int>::first,
                              &std::pair<std::string, int>::first);
}

// The users other than the desk's own with messages waiting: the most waiting first, in
// file order among equals, at most kMostListed of them. One pass over the counts, and a
// partial sort of those waiting.
DeskTray::Shown DeskTray::ShownFor(const WaitingCounts& counts) const
{
    Shown shown;
    shown.head = WaitingToolTip(counts, deskUser_);
    shown.noUsers = counts.users == 0;
    std::vector<std::size_t> waiting;
    for (std::size_t i = 0; i < counts.waiting.size(); ++i) {
        if (deskUser_.empty() || counts.waiting[i].first != deskUser_) {
            waiting.push_back(i);
        }
    }
    const std::size_t listed = std::min(waiting.size(), kMostListed);
    std::partial_sort(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(listed), waiting.end(),
                      [&counts](std::size_t a, std::size_t b) {
                          const int countA = counts.waiting[a].second;
                          const int countB = counts.waiting[b].second;
                          // A partial sort does not keep equals in order, so the index decides
                          // between them: Ann 2, Bob 5, Carl 2 is listed as Bob, Ann, Carl.
                          return countA != countB ? countA > countB : a < b;
                      });
    for (std::size_t i = 0; i < listed; ++i) {
        shown.waiting.push_back(counts.waiting[waiting[i]]);
    }
    shown.more = waiting.size() > listed;
    return shown;
}

// The desk user's count, the users listed by name, More..., the chooser of whose desk this
// is, the main menu's commands, Quit. Each entry runs after its signal has returned: what
// it opens may lead to the menu being built again, which deletes the entry.
void DeskTray::BuildMenu(const Shown& shown)
{
    constexpr auto later = Qt::QueuedConnection;
    // Clearing deletes the menu's actions, so headEntry_ and every pointer in userEntries_ are
    // stale from here until they are set again below.
    menu_.clear();
    built_ = true;
    shown_ = shown;
    userEntries_.clear();
    if (shown.noUsers) {
        headEntry_ = nullptr;
        menu_.addAction(QStringLiteral("No users yet: add them in Setup"))->setEnabled(false);
    } else {
        headEntry_ = menu_.addAction(ShownAsEntry(shown.head));
        connect(headEntry_, &QAction::triggered, this, [this] { Activate(); }, later);
    }
    for (const auto& [name, count] : shown.waiting) {
        QAction* user = menu_.addAction(UserEntryText(name, count));
        userEntries_.push_back(user);
        // The name is captured by copy because the call is queued and runs after shown is gone.
        connect(user, &QAction::triggered, this, [this, name = name] { actions_.openReader(name); }, later);
    }
    if (shown.more) {
        connect(menu_.addAction(QStringLiteral("&More…")), &QAction::triggered, this,
                [this] { actions_.openSelection(); }, later);
    }
    menu_.addSeparator();
    connect(menu_.addAction(QStringLiteral("This &desk is for…")), &QAction::triggered, this,
            [this] { ChooseDesk(); }, later);
    menu_.addSeparator();

    for (const Command& command : actions_.commands) {
        connect(menu_.addAction(command.text), &QAction::triggered, this, [run = command.run] { run(); }, later);
    }
    menu_.addSeparator();
    connect(menu_.addAction(actions_.quit.text), &QAction::triggered, this, [run = actions_.quit.run] { run(); },
            later);
}

// Only the entries whose text changed get a new one; an open menu stays as it is.
void DeskTray::UpdateMenu(const Shown& shown)
{
    // Relies on Show having found the same entries: index i then means the same user in shown,
    // shown_ and userEntries_. The old texts are compared before shown_ is replaced at the end.
    // headEntry_ is null while there are no users.
    if (headEntry_ != nullptr && shown.head != shown_.head) {
        headEntry_->setText(ShownAsEntry(shown.head));
    }
    for (std::size_t i = 0; i < shown.waiting.size(); ++i) {
        const auto& [name, count] = shown.waiting[i];
        if (shown_.waiting[i].second != count) {
            userEntries_[i]->setText(UserEntryText(name, count));
        }
    }
    shown_ = shown;
}

// Runs after the menu has closed and its chosen entry has run.
void DeskTray::OnMenuClosed()
{
    // The menu may have been opened again before this queued call arrives; the new version is then
    // kept for the next closing.
    if (builtWhenClosed_ && !menu_.isVisible()) {
        const Shown shown = std::move(*builtWhenClosed_);
        builtWhenClosed_.reset();
        BuildMenu(shown);
    }
}

}  // namespace telvara
