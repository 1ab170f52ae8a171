/*
 * Tests the desk against real files: MessageApp runs in this process on a folder whose user.dat
 * starts with Ann and Bob, while a separate driver process stores or deletes messages in the same
 * working directory. The desk notices the changed files, counts again, and passes the result on to
 * its tray and, for new arrivals, to a notification service that the fixture runs on a private
 * bus. The desk works from the event loop, so a test changes the folder, lets events run until a
 * count or a notification shows that the change was seen, and only then checks what must not have
 * happened. The tray's faces are tested on a DeskTray alone, without a folder.
 */
#include "desk.h"
#include "desk_chooser_dialog.h"
#include "desk_user.h"
#include "dialog_driver.h"
#include "main_menu_dialog.h"
#include "message_app.h"
#include "message_entry_dialog.h"
#include "message_reader_dialog.h"
#include "modal_answer.h"
#include "program_end.h"
#include "notification_service.h"
#include "record_file.h"
#include "records.h"
#include "case_name.h"
#include "temp_folder.h"
#include "user_pick_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace telvara {
namespace {

using test::NotificationService;

// Waits, letting events run, until the condition holds or the time is up.
bool WaitUntil(const std::function<bool()>& condition, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds returns true at once,
    // without running any events.
    while (!condition()) {
        if (timer.elapsed() > ms) {
            return false;
        }
        // qWait runs the event loop while it waits. The folder watch, the desk and the
        // notification service's slots live in this process and need it to make progress; a plain
        // sleep would hold them up.
        QTest::qWait(10);
    }
    return true;
}

// Writes straight to user.dat in the working directory, without a dialog. The function returns
// nothing because gtest's ASSERT_ macros need a void function.
void AppendUser(const std::string& name, std::int16_t lastRead)
{
    RecordFile users("user.dat", UserRecord::kSize);
    if (!users.OpenOrCreate()) {
        // A file that was already there is written at its end, so that the users before this one
        // stay. Without the seek a second user could land on the first one's record.
        users.Seek(users.Size());
    }
    UserRecord user;
    user.SetName(name);
    user.SetLastReadId(lastRead);
    users.Write(user);
    // Checked once, after the last write, and the error is taken so that it does not stay behind
    // for the code under test.
    ASSERT_EQ(TakeIoError(), 0);
}

// The texts of a menu's entries, a submenu's after its title, "-" for a separator.
QStringList Entries(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        if (action->menu() != nullptr) {
            for (const QAction* choice : action->menu()->actions()) {
                // Both values go into one arg call, so a "%1" inside an entry's own text would not
                // be replaced.
                texts << QStringLiteral("  %1%2").arg(choice->isChecked() ? "[x] " : "[ ] ", choice->text());
            }
        }
    }
    return texts;
}

// Searches depth first and returns the first entry whose text matches exactly, the "&" of its
// shortcut included, or null when there is none. Tests look an entry up again before each trigger,
// because the tray may have built its menu anew since.
QAction* EntryNamed(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text) {
            return action;
        }
        if (action->menu() != nullptr) {
            if (QAction* inner = EntryNamed(*action->menu(), text)) {
                return inner;
            }
        }
    }
    return nullptr;
}

// The members are destroyed in reverse order: app_ first, then the service it notifies, and the
// folder last, so the files' folder outlasts the program that has them open. A new member that
// uses the folder belongs after folder_.
class DeskOnAFolder : public ::testing::Test {
protected:
    // The bus has to be there before a test's desk first connects to the session bus. This runs
    // once for each test suite, those derived from this fixture included; later calls get the
    // address of the bus already running.
    static void SetUpTestSuite() { busAddress_ = test::StartPrivateSessionBus(); }

    void SetUp() override
    {
        // Both have read up to id 1. The first message stored in the new folder gets id 2, so it
        // counts as waiting.
        AppendUser("Ann", 1);
        AppendUser("Bob", 1);
        service_ = std::make_unique<NotificationService>(busAddress_);
    }
    // Dialogs are opened on app_.Store(), so they are closed here, while app_ still exists.
    void TearDown() override { test::CloseAllDialogs(); }

    void Start(const std::string& deskUser = "Ann")
    {
        app_.SetDeskForThisRun(deskUser);
        ASSERT_TRUE(app_.Start());
        // Start() returns before the desk exists; it is made later, from the event loop. That is
        // why desk_ is null until this wait has succeeded.
        ASSERT_TRUE(WaitUntil([&] { return app_.DeskWatch() != nullptr; }));
        desk_ = app_.DeskWatch();
    }

    // Another desk on the folder runs the real program's commands.
    static void OtherDesk(const QStringList& arguments)
    {
        QProcess driver;
        driver.setWorkingDirectory(QDir::currentPath());
        driver.start(QStringLiteral(DESK_DRIVER), arguments);
        // Blocks without running this process's event loop. When OtherDesk returns, the files are
        // fully written, but the desk here has not yet reacted to them.
        ASSERT_TRUE(driver.waitForFinished(60000));
        ASSERT_EQ(driver.exitCode(), 0) << driver.readAllStandardError().toStdString();
    }
    static void StoreElsewhere(const QString& recipient, const QString& caller = "Jo Smith", bool urgent = false,
                               int count = 1)
    {
        // The text has two lines on purpose: a notification shows only the first, "Call back
        // today".
        OtherDesk({"store", recipient, caller, "555-0142", "Call back today\nabout the order",
                   urgent ? "1" : "0", QString::number(count)});
    }

    // Lets a while pass for notifications that should not come, then says how many came.
    std::size_t ShownAfterAWhile()
    {
        // Running events for 400 ms gives a second or unwanted notification time to reach the
        // service. The result is the total since the test began, not just what came during the
        // wait.
        QTest::qWait(400);
        return service_->Seen().size();
    }

    static inline QString busAddress_;
    test::TempFolder folder_;
    std::unique_ptr<NotificationService> service_;
    MessageApp app_{QStringLiteral("Telvara")};
    // Borrowed from app_ and not deleted here.
    Desk* desk_ = nullptr;
};

struct ArrivalCase {
    const char* name;
    bool urgent;
    // The value of the "urgency" hint in desktop notifications, sent as a byte: 1 is normal and 2
    // is critical.
    unsigned char urgency;
};

class Arrival : public DeskOnAFolder, public ::testing::WithParamInterface<ArrivalCase> {};

TEST_P(Arrival, AMessageStoredAtAnotherDeskForTheDeskUserGivesOneNotification)
{
    Start("Ann");
    StoreElsewhere("Ann", "Jo Smith", GetParam().urgent);

    // The first wait ends as soon as one notification is there; the further while after it would
    // reveal a second one for the same message.
    ASSERT_TRUE(WaitUntil([&] { return !service_->Seen().empty(); }));
    EXPECT_EQ(ShownAfterAWhile(), 1u);
    const test::Shown& shown = service_->Seen().front();
    EXPECT_EQ(shown.appName, "Telvara");
    EXPECT_EQ(shown.summary, "Message for Ann");
    EXPECT_EQ(shown.body, "Jo Smith, 555-0142\nCall back today");
    EXPECT_EQ(shown.actions, (QStringList{"default", "Open"}));
    ASSERT_TRUE(shown.hints.contains("urgency"));
    EXPECT_EQ(shown.hints.value("urgency").value<uchar>(), GetParam().urgency);
    EXPECT_EQ(desk_->Tray().ToolTip(), "Ann: 1 message waiting");
    EXPECT_TRUE(desk_->Tray().ShowsWaiting());
}

INSTANTIATE_TEST_SUITE_P(Urgency, Arrival,
                         ::testing::Values(ArrivalCase{"plain_is_normal", false, 1},
                                           ArrivalCase{"urgent_is_critical", true, 2}),
                         test::CaseName());

TEST_F(DeskOnAFolder, MessagesForOtherUsersGiveNoNotificationButAreCounted)
{
    Start("Ann");
    StoreElsewhere("Bob");

    // Bob's count of 1 proves that the desk has seen the new message. Only after that does the
    // lack of a notification mean anything.
    ASSERT_TRUE(WaitUntil([&] { return desk_->Counts().For("Bob") == 1; }));
    EXPECT_EQ(ShownAfterAWhile(), 0u);
    EXPECT_EQ(desk_->Tray().ToolTip(), "Ann: no messages waiting");
    EXPECT_FALSE(desk_->Tray().ShowsWaiting());
}

TEST_F(DeskOnAFolder, MessagesThereAtStartAndMessagesStoredAtThisDeskGiveNone)
{
    StoreElsewhere("Ann");
    Start("Ann");
    EXPECT_EQ(desk_->Counts().For("Ann"), 1);

    auto* entry = ui::OpenDialog<MessageEntryDialog>(app_.Store());
    test::ClickLine(*entry, MessageEntryDialog::kIdRecipients, 0);
    entry->Command(ui::kIdOk);

    // The count does go from 1 to 2, so the message was noticed and only its notification was left
    // out.
    ASSERT_TRUE(WaitUntil([&] { return desk_->Counts().For("Ann") == 2; }));
    EXPECT_EQ(ShownAfterAWhile(), 0u);
}

TEST_F(DeskOnAFolder, ABurstOfMessagesGivesOneNotificationThatSaysHowMany)
{
    Start("Ann");
    // The driver stores all three before it ends, and no events run here meanwhile, so the desk
    // finds them in a single recount.
    StoreElsewhere("Ann", "Jo Smith", false, 3);

    ASSERT_TRUE(WaitUntil([&] { return desk_->Counts().For("Ann") == 3; }));
    ASSERT_EQ(ShownAfterAWhile(), 1u);
    EXPECT_EQ(service_->Seen().front().summary, "3 messages for Ann");
    // With several messages each one takes a single line, with a colon before the text; a lone
    // message has its text on a second line instead.
    EXPECT_EQ(service_->Seen().front().body.count("Jo Smith, 555-0142: Call back today"), 3);
}

TEST_F(DeskOnAFolder, ReadingInAReaderOpenedFromTheTrayLowersTheCount)
{
    StoreElsewhere("Ann", "First caller");
    StoreElsewhere("Ann", "Second caller");
    Start("Ann");
    ASSERT_EQ(desk_->Counts().For("Ann"), 2);

    // Stands for a click on the tray icon. The reader is open when the call returns, so no wait is
    // needed before looking for it.
    desk_->Tray().Activate();
    const auto readers = test::OpenDialogsOf<MessageReaderDialog>();
    ASSERT_EQ(readers.size(), 1u);
    EXPECT_EQ(readers.front()->State().CurrentUser, "Ann");
    EXPECT_EQ(readers.front()->MessageOnShow(), std::optional<std::int16_t>(2));

    // The two messages have the ids 2 and 3. The reader opens on 2, the first one after Ann's last
    // read id of 1, and showing it marks it read, which leaves one waiting.
    ASSERT_TRUE(WaitUntil([&] { return desk_->Counts().For("Ann") == 1; }));
    EXPECT_EQ(desk_->Tray().ToolTip(), "Ann: 1 message waiting");
}

TEST_F(DeskOnAFolder, TheNotificationsDefaultActionOpensTheDeskUsersReader)
{
    Start("Ann");
    StoreElsewhere("Ann");
    ASSERT_TRUE(WaitUntil([&] { return !service_->Seen().empty(); }));

    // The id must be the one that Notify returned, since the signal goes to every listener on the
    // bus and the id tells which notification was meant.
    service_->Invoke(service_->Seen().front().id, "default");

    ASSERT_TRUE(WaitUntil([] { return !test::OpenDialogsOf<MessageReaderDialog>().empty(); }));
    EXPECT_EQ(test::OpenDialogsOf<MessageReaderDialog>().front()->State().CurrentUser, "Ann");
}

TEST_F(DeskOnAFolder, AfterADeleteAtAnotherDeskTheNewMessageDatIsWatchedAndKeptMessagesAreNotNew)
{
    StoreElsewhere("Ann", "Kept");
    StoreElsewhere("Ann", "Deleted");
    Start("Ann");

    // "Kept" has id 2 and "Deleted" has id 3. The delete rewrites message.dat, so the count falls
    // from 2 to 1 while the remaining message sits in a rewritten file.
    OtherDesk({"delete", "3", "Ann"});
    ASSERT_TRUE(WaitUntil([&] { return desk_->Counts().For("Ann") == 1; }));
    EXPECT_EQ(ShownAfterAWhile(), 0u) << "the kept message is no new arrival";
    // A file watch can be lost when its file is replaced, so the path has to be among the watched
    // ones again.
    EXPECT_TRUE(desk_->Watch().WatchedFiles().contains(QDir::current().absoluteFilePath("message.dat")));

    StoreElsewhere("Ann", "After the delete");
    // No notification had come before this one, so the first in the list belongs to the message
    // stored after the delete.
    ASSERT_TRUE(WaitUntil([&] { return !service_->Seen().empty(); }));
    EXPECT_EQ(service_->Seen().front().body, "After the delete, 555-0142\nCall back today");
}

// A folder where the watch sees nothing, as another machine's writes on a network folder.
TEST_F(DeskOnAFolder, TheFiveSecondCheckFindsAChangeTheWatchDidNotReport)
{
    // This desk is built by hand because MessageApp is not asked for a kind of noticing here. app_
    // is never started, so the only notifications are this desk's. The order matters: the desk
    // uses the menu and the store and is destroyed before them.
    DataStore store;
    ASSERT_TRUE(store.OpenAll());
    MainMenuDialog menu(store);
    Desk desk(store, {menu, {}, MainMenuDialog::kIdReadMessages, MainMenuDialog::kIdQuit}, "Ann",
              FolderWatch::Noticing::CheckOnly);
    // With no file watched, the recount below can come only from the regular check.
    EXPECT_TRUE(desk.Watch().WatchedFiles().isEmpty());
    QSignalSpy recounts(&desk, &Desk::Recounted);

    StoreElsewhere("Ann");

    // One full interval, plus 3 seconds for the check and the count themselves.
    ASSERT_TRUE(recounts.wait(FolderWatch::kCheckIntervalMs + 3000));
    EXPECT_EQ(desk.Counts().For("Ann"), 1);
    ASSERT_TRUE(WaitUntil([&] { return service_->Seen().size() == 1; }));
    EXPECT_EQ(service_->Seen().front().summary, "Message for Ann");
}

TEST_F(DeskOnAFolder, NothingIsCountedAgainWhileNothingChanges)
{
    Start("Ann");
    QSignalSpy recounts(desk_, &Desk::Recounted);
    // Waits longer than one interval, so at least one regular check falls inside the wait. The
    // wait returns false when no signal came, which is the wanted result here.
    EXPECT_FALSE(recounts.wait(FolderWatch::kCheckIntervalMs + 1000));
}

// The tray and the first count cost time in proportion to the files: the main menu is
// painted before either exists.
TEST_F(DeskOnAFolder, TheDeskComesAfterTheMainMenuIsPainted)
{
    app_.SetDeskForThisRun("Ann");
    ASSERT_TRUE(app_.Start());
    EXPECT_EQ(app_.DeskWatch(), nullptr);
    int paints = 0;
    int paintsBeforeDesk = -1;
    // A local struct cannot use the test's variables directly, so the body is passed in as a
    // function that captures them. The filter returns false to let each paint go on to the window.
    struct PaintCount : QObject {
        std::function<void()> onPaint;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                onPaint();
            }
            return false;
        }
    } counter;
    counter.onPaint = [&] {
        ++paints;
        if (paintsBeforeDesk < 0 && app_.DeskWatch() != nullptr) {
            // Holds the number of paints that came before the first one to find a desk. If the
            // third paint finds it, this becomes 2; if the very first does, it becomes 0, which is
            // the failure. It stays -1 when no paint follows the desk.
            paintsBeforeDesk = paints - 1;
        }
    };
    app_.MainWindow()->installEventFilter(&counter);
    ASSERT_TRUE(WaitUntil([&] { return app_.DeskWatch() != nullptr; }));
    app_.MainWindow()->removeEventFilter(&counter);
    EXPECT_GE(paints, 1);
    EXPECT_NE(paintsBeforeDesk, 0) << "the desk came before the main menu's first paint";
    EXPECT_EQ(app_.DeskWatch()->Tray().ToolTip(), "Ann: no messages waiting");
}

TEST_F(DeskOnAFolder, TheTrayMenuHasTheDeskUsersCountThoseWaitingTheChooserTheMainMenusCommandsAndQuit)
{
    // A user with nothing waiting, who must not appear in the menu below.
    AppendUser("Cy & Co", 1);
    StoreElsewhere("Bob");
    StoreElsewhere("Ann");
    Start("Ann");

    // Ann comes first because the desk is hers, although Bob's message was stored earlier and his
    // count is the same.
    EXPECT_EQ(Entries(*desk_->Tray().Menu()),
              (QStringList{"Ann: 1 message waiting", "Bob: 1 message waiting", "-", "This &desk is for…", "-",
                           "&Enter Message", "&Read Messages", "Phone Book", "&Setup", "-", "&Quit"}));
    EXPECT_EQ(desk_->Tray().TrayIcon(), nullptr) << "the offscreen platform has no tray";

    EntryNamed(*desk_->Tray().Menu(), "&Enter Message")->trigger();
    test::Settle();
    EXPECT_EQ(test::OpenDialogsOf<MessageEntryDialog>().size(), 1u);

    EntryNamed(*desk_->Tray().Menu(), "Bob: 1 message waiting")->trigger();
    test::Settle();
    ASSERT_EQ(test::OpenDialogsOf<MessageReaderDialog>().size(), 1u);
    EXPECT_EQ(test::OpenDialogsOf<MessageReaderDialog>().front()->State().CurrentUser, "Bob");
    // Closes Bob's reader, so that the single reader expected next can only be the one Ann's entry
    // opens.
    test::CloseAllDialogs();

    EntryNamed(*desk_->Tray().Menu(), "Ann: 1 message waiting")->trigger();
    test::Settle();
    ASSERT_EQ(test::OpenDialogsOf<MessageReaderDialog>().size(), 1u);
    EXPECT_EQ(test::OpenDialogsOf<MessageReaderDialog>().front()->State().CurrentUser, "Ann");
}

// Nobody's desk: everybody's count first, which opens the reader selection.
TEST_F(DeskOnAFolder, OnNobodysDeskTheMenuStartsWithEverybodysCount)
{
    AppendUser("Cy & Co", 1);
    StoreElsewhere("Cy & Co", "Jo Smith", false, 2);
    Start("");

    // In a menu text "&" marks the shortcut letter, so a name that contains one has to be written
    // with "&&" to be shown properly.
    EXPECT_EQ(Entries(*desk_->Tray().Menu()).mid(0, 3),
              (QStringList{"Everybody: 2 messages waiting", "Cy && Co: 2 messages waiting", "-"}));
    EntryNamed(*desk_->Tray().Menu(), "Everybody: 2 messages waiting")->trigger();
    test::Settle();
    EXPECT_EQ(test::OpenDialogsOf<UserPickDialog>().size(), 1u);
}

// A screenful of those with the most messages waiting, in file order among equals, the
// desk's own user not again; the rest through More..., which opens the reader selection.
TEST_F(DeskOnAFolder, TheMenuListsAScreenfulOfTheMostWaitingAndMoreOpensTheReaderSelection)
{
    // Ann (the desk's) and Bob exist; 20 more users, User 1 to User 20, of whom the odd
    // ones have as many messages as their number and the even ones one each.
    for (int i = 1; i <= 20; ++i) {
        AppendUser("User " + std::to_string(i), 0);
    }
    for (int i = 1; i <= 20; ++i) {
        // User 19 gets 19 messages and User 20 gets one. The many equal counts of one are what
        // tests the order among equals.
        StoreElsewhere(QStringLiteral("User %1").arg(i), "Jo Smith", false, i % 2 == 1 ? i : 1);
    }
    // Ann has more than anyone, so she would show up twice if the desk's own user were not kept
    // out of the list.
    StoreElsewhere("Ann", "Jo Smith", false, 30);
    Start("Ann");

    const QStringList entries = Entries(*desk_->Tray().Menu());
    QStringList expected{"Ann: 30 messages waiting"};
    // Fifteen users are listed: nine odd ones from 19 down to 3, then User 1 and the even ones
    // from 2 to 10, all with one message and in file order. Users 12 to 20 with even numbers are
    // left for More….
    for (const int i : {19, 17, 15, 13, 11, 9, 7, 5, 3}) {
        expected << QStringLiteral("User %1: %1 messages waiting").arg(i);
    }
    expected << "User 1: 1 message waiting";
    for (const int i : {2, 4, 6, 8, 10}) {
        expected << QStringLiteral("User %1: 1 message waiting").arg(i);
    }
    expected << "&More…" << "-" << "This &desk is for…";
    // Compares the first 19 entries: Ann, the fifteen users, More…, the separator and the
    // chooser's entry.
    ASSERT_EQ(entries.mid(0, static_cast<int>(expected.size())), expected);
    EXPECT_EQ(DeskTray::kMostListed, 15u);

    EntryNamed(*desk_->Tray().Menu(), "&More…")->trigger();
    test::Settle();
    EXPECT_EQ(test::OpenDialogsOf<UserPickDialog>().size(), 1u);
}

// The chooser lists Nobody and every user, selects whose desk it is, finds a name as its
// first letters are typed, and OK makes the desk that user's; Cancel changes nothing.
TEST_F(DeskOnAFolder, ThisDeskIsForOpensAChooserThatFindsTypedNames)
{
    // Bob and Bobby share three letters, so only the fourth typed letter tells them apart.
    AppendUser("Bobby", 1);
    StoreElsewhere("Bob");
    Start("Ann");

    EntryNamed(*desk_->Tray().Menu(), "This &desk is for…")->trigger();
    test::Settle();
    ASSERT_EQ(test::OpenDialogsOf<DeskChooserDialog>().size(), 1u);
    DeskChooserDialog* chooser = test::OpenDialogsOf<DeskChooserDialog>().front();
    auto* list = test::ControlOf<QListWidget>(*chooser, DeskChooserDialog::kIdChoices);
    // Nobody, Ann, Bob and Bobby.
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->item(0)->text(), "Nobody");
    EXPECT_EQ(list->currentItem()->text(), "Ann");
    EXPECT_TRUE(list->hasFocus() || QApplication::focusWidget() == list);

    // A second press of the entry brings the same chooser forward.
    EntryNamed(*desk_->Tray().Menu(), "This &desk is for…")->trigger();
    test::Settle();
    EXPECT_EQ(test::OpenDialogsOf<DeskChooserDialog>().size(), 1u);

    QTest::keyClicks(list, "bobb");
    EXPECT_EQ(list->currentItem()->text(), "Bobby");
    test::Click(*chooser, ui::kIdOk);
    test::Settle();
    EXPECT_TRUE(test::OpenDialogsOf<DeskChooserDialog>().empty());
    EXPECT_EQ(desk_->DeskUser(), "Bobby");
    // OK also saves the choice, while the desk user set in Start() was for this run only.
    EXPECT_EQ(SavedDeskUser(), "Bobby");
    EXPECT_EQ(desk_->Tray().ToolTip(), "Bobby: no messages waiting");

    desk_->Tray().ChooseDesk();
    chooser = test::OpenDialogsOf<DeskChooserDialog>().front();
    list = test::ControlOf<QListWidget>(*chooser, DeskChooserDialog::kIdChoices);
    EXPECT_EQ(list->currentItem()->text(), "Bobby");
    QTest::keyClicks(list, "n");
    EXPECT_EQ(list->currentItem()->text(), "Nobody");
    // "Nobody" is already selected here, so this shows that moving the selection alone does not
    // change the desk.
    test::Click(*chooser, ui::kIdCancel);
    test::Settle();
    EXPECT_EQ(desk_->DeskUser(), "Bobby");

    desk_->Tray().ChooseDesk();
    chooser = test::OpenDialogsOf<DeskChooserDialog>().front();
    list = test::ControlOf<QListWidget>(*chooser, DeskChooserDialog::kIdChoices);
    QTest::keyClicks(list, "n");
    test::Click(*chooser, ui::kIdOk);
    test::Settle();
    EXPECT_EQ(desk_->DeskUser(), "");
    EXPECT_EQ(SavedDeskUser(), "");
    // The one message is Bob's; on nobody's desk the tooltip counts the messages of all users.
    EXPECT_EQ(desk_->Tray().ToolTip(), "Everybody: 1 message waiting");
}

// A recount that changes nothing the menu shows leaves its entries as they are.
TEST_F(DeskOnAFolder, TheMenuIsBuiltAgainOnlyWhenWhatItShowsChanged)
{
    StoreElsewhere("Bob");
    Start("Ann");
    const QList<QAction*> shown = desk_->Tray().Menu()->actions();
    // A QPointer becomes null when its action is destroyed. The plain pointers alone could not
    // show a rebuild if a new action happened to get an old one's address.
    const std::vector<QPointer<QAction>> entries(shown.begin(), shown.end());

    // Another user with nothing waiting is not in the menu.
    AppendUser("Cy", 1);
    // The third user in the counts shows that the recount has taken place, so the unchanged menu
    // is not merely one that has yet to be updated.
    ASSERT_TRUE(WaitUntil([&] { return desk_->Counts().users == 3; }));
    EXPECT_TRUE(std::ranges::none_of(entries, [](const QPointer<QAction>& entry) { return entry.isNull(); }));
    EXPECT_EQ(desk_->Tray().Menu()->actions(), shown);

    StoreElsewhere("Cy");
    ASSERT_TRUE(WaitUntil([&] { return desk_->Counts().For("Cy") == 1; }));
    EXPECT_EQ(Entries(*desk_->Tray().Menu()).mid(0, 4),
              (QStringList{"Ann: no messages waiting", "Bob: 1 message waiting", "Cy: 1 message waiting", "-"}));
}

TEST_F(DeskOnAFolder, AnOpenTrayMenuKeepsItsEntriesWhileTheCountsChangeAndIsBuiltAgainWhenItCloses)
{
    StoreElsewhere("Bob");
    Start("Ann");
    QMenu& menu = *desk_->Tray().Menu();
    // popup() returns at once, unlike exec(), so the test can go on while the menu is open.
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(WaitUntil([&] { return menu.isVisible(); }));
    const QList<QAction*> shown = menu.actions();
    const std::vector<QPointer<QAction>> entries(shown.begin(), shown.end());

    StoreElsewhere("Bob");
    ASSERT_TRUE(WaitUntil([&] { return desk_->Counts().For("Bob") == 2; }));
    EXPECT_TRUE(menu.isVisible());
    // An ASSERT, because the entries are used through these pointers right after it.
    ASSERT_TRUE(std::ranges::none_of(entries, [](const QPointer<QAction>& entry) { return entry.isNull(); }));
    EXPECT_EQ(entries[0]->text(), "Ann: no messages waiting");
    // The same action now has a new text: counts of users already listed are updated in place,
    // even in an open menu.
    EXPECT_EQ(entries[1]->text(), "Bob: 2 messages waiting");

    // Another user with messages waiting: the open menu stays as it is until it closes.
    AppendUser("Cy", 1);
    StoreElsewhere("Cy");
    ASSERT_TRUE(WaitUntil([&] { return desk_->Counts().For("Cy") == 1; }));
    EXPECT_TRUE(std::ranges::none_of(entries, [](const QPointer<QAction>& entry) { return entry.isNull(); }));
    // Adding Cy would need a new entry, which has to wait until the menu closes.
    EXPECT_EQ(EntryNamed(menu, "Cy: 1 message waiting"), nullptr);

    menu.hide();
    ASSERT_TRUE(WaitUntil([&] { return EntryNamed(menu, "Cy: 1 message waiting") != nullptr; }));
    EXPECT_EQ(Entries(menu).mid(0, 4),
              (QStringList{"Ann: no messages waiting", "Bob: 2 messages waiting", "Cy: 1 message waiting", "-"}));
}

struct NoServiceCase {
    const char* name;
    // A session bus of the test's own without a notification service; otherwise an
    // address where no bus listens.
    bool busWithoutService;
};

class WithoutNotifications : public DeskOnAFolder, public ::testing::WithParamInterface<NoServiceCase> {};

TEST_P(WithoutNotifications, StoredMessagesStillChangeTheCountsAndTheTerminalIsToldOnce)
{
    QProcess bus;
    // Nothing creates this socket in the test's folder, so connecting to it fails.
    QString address = QStringLiteral("unix:path=%1").arg(QDir::current().absoluteFilePath("no-bus-listens-here"));
    if (GetParam().busWithoutService) {
        bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address"});
        ASSERT_TRUE(bus.waitForStarted() && bus.waitForReadyRead(10000));
        address = QString::fromUtf8(bus.readLine()).trimmed();
    }
    QProcess desk;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The desk runs as a child process so that it can have a bus address of its own, away from the
    // fixture's service, and so that what it writes to the terminal can be read.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    desk.setProcessEnvironment(environment);
    desk.setWorkingDirectory(QDir::currentPath());
    desk.start(QStringLiteral(DESK_DRIVER), {"watch", "Ann", "2"});
    // Waits for a complete line, up to 30 seconds for each piece of output. If the child ends or
    // stays silent, the result is not the expected line and the comparison fails.
    const auto nextLine = [&desk] {
        while (!desk.canReadLine() && desk.waitForReadyRead(30000)) {
        }
        return QString::fromUtf8(desk.readLine()).trimmed();
    };
    // Only messages stored after the desk's first count are arrivals. Storing earlier would give
    // no notification to fail.
    ASSERT_EQ(nextLine(), "ready");

    // Two arrivals, each counted before the next: two notifications that cannot be shown.
    StoreElsewhere("Ann", "First caller");
    ASSERT_EQ(nextLine(), "count 1");
    StoreElsewhere("Ann", "Second caller");
    ASSERT_EQ(nextLine(), "count 2");

    ASSERT_TRUE(desk.waitForFinished(30000));
    EXPECT_EQ(desk.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(desk.exitCode(), 0);
    const QString errors = QString::fromUtf8(desk.readAllStandardError());
    // Two notifications failed, yet the line may appear only once.
    EXPECT_EQ(errors.count("telvara: no desktop notifications"), 1) << errors.toStdString();
    // In the case without a bus this process was never started, and both calls do nothing.
    bus.terminate();
    bus.waitForFinished();
}

INSTANTIATE_TEST_SUITE_P(Buses, WithoutNotifications,
                         ::testing::Values(NoServiceCase{"bus_without_a_notification_service", true},
                                           NoServiceCase{"no_bus_at_all", false}),
                         test::CaseName());

// The faces as the tray gets them: each size drawn for it, both faces told apart, and at
// twice the density the face drawn at twice the size, not one scaled up.
TEST(TrayFaces, EverySizeHasTwoDifferentFacesAndDoubleDensityGetsTheLargerDrawing)
{
    DeskTray tray({});
    WaitingCounts waiting;
    waiting.total = 1;
    // The desk user is empty, so the total alone decides the face: 0 gives the idle one and 1 the
    // waiting one.
    tray.Show({}, "");
    const QIcon idle = tray.Face();
    tray.Show(waiting, "");
    ASSERT_TRUE(tray.ShowsWaiting());
    const QIcon waitingFace = tray.Face();

    for (const int size : {16, 22, 24, 32, 44, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QImage idleImage = idle.pixmap(QSize(size, size), 1.0).toImage();
        const QImage waitingImage = waitingFace.pixmap(QSize(size, size), 1.0).toImage();
        EXPECT_EQ(idleImage.size(), QSize(size, size));
        // Images of different formats never compare equal, so the file's image is first converted
        // to the format of the icon's.
        EXPECT_EQ(idleImage, QImage(QStringLiteral(":/tray/tray-idle-%1.png").arg(size)).convertToFormat(idleImage.format()));
        EXPECT_NE(idleImage, waitingImage);
    }
    // Each pair is the size asked for and the pixels expected at density 2, for example 16 and 32.
    // The comparison with the 32-pixel file fails if the 16-pixel drawing was scaled up.
    for (const auto& [size, drawn] : {std::pair{16, 32}, std::pair{22, 44}, std::pair{24, 48}, std::pair{32, 64}}) {
        SCOPED_TRACE(size);
        const QPixmap sharp = waitingFace.pixmap(QSize(size, size), 2.0);
        EXPECT_EQ(sharp.size(), QSize(drawn, drawn));
        EXPECT_EQ(sharp.toImage(),
                  QImage(QStringLiteral(":/tray/tray-waiting-%1.png").arg(drawn)).convertToFormat(sharp.toImage().format()));
    }
}

// The tray's Quit is the main menu's: with a message typed and not stored it asks first,
// No keeps everything open, Yes ends with status 0. The child ends with 0 only through a
// Quit that came after the question was asked and answered No.
TEST_F(DeskOnAFolder, TheTraysQuitAsksAboutAnUnstoredMessageAsTheMainMenusQuitDoes)
{
    // In the fast style the child is forked at this point and has the desk that Start() made. The
    // threadsafe style would run the program again from its beginning.
    GTEST_FLAG_SET(death_test_style, "fast");
    Start("Ann");
    EXPECT_EXIT(
        {
            auto* entry = ui::OpenDialog<MessageEntryDialog>(app_.Store());
            test::ControlOf<QLineEdit>(*entry, MessageEntryDialog::kIdCallerName)->setText("Jim");
            std::shared_ptr<test::ModalSeen> asked;
            SetProgramEndForTesting([&asked](int status) {
                const bool afterNo = asked && asked->seen &&
                                     asked->text == "1 message has not been stored. Quit and discard it?";
                // An end without the expected question gives 100 or more. _Exit skips the exit
                // handlers, one of which would stop the bus daemon that the parent process still
                // uses.
                std::_Exit(afterNo ? status : 100 + status);
            });
            {
                test::ModalAnswers answers;
                asked = answers.PressInBox(QMessageBox::No);
                EntryNamed(*desk_->Tray().Menu(), "&Quit")->trigger();
                test::Settle();
                if (!asked->seen || test::OpenDialogsOf<MessageEntryDialog>().size() != 1u) {
                    // Status 3 means that the first Quit did not ask, or that the typed message's
                    // dialog did not stay open.
                    std::_Exit(3);
                }
            }
            test::ModalAnswers answers;
            answers.PressInBox(QMessageBox::Yes);
            EntryNamed(*desk_->Tray().Menu(), "&Quit")->trigger();
            test::Settle();
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(0), "");
    // The flag holds for the whole process, so it is set for the tests that follow.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
}

}  // namespace
}  // namespace telvara
