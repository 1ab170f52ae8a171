/*
 * Presses buttons, sends commands and keys to dialogs, and checks which handler ran, what a modal
 * run returned and when a dialog is gone. A dialog that deletes itself on closing is made on the
 * heap and watched through a QPointer, which turns null when the object dies. Its deletion comes
 * later than the close, so the tests call Settle() before they look at the pointer. Modal dialogs
 * sit on the stack and block in Execute(), so the code that answers them is set up before that
 * call.
 */
#include "controls.h"
#include "dialog.h"
#include "dialog_driver.h"
#include "modal_answer.h"
#include "dialog_probe.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace telvara::test {
namespace {

TEST(CommandRanges, EachIdOfTheRangeReachesTheHandlerWithItsOwnId)
{
    ProbeDialog menu("dialog_1");
    std::vector<int> seen;
    menu.HandleRange(101, 104, [&seen](int id) { seen.push_back(id); });
    menu.show();
    // The presses are out of numeric order, so the expected list proves that ids arrive in the
    // order of the presses and not sorted.
    Click(menu, 104);
    Click(menu, 101);
    Click(menu, 175);  // outside the range
    Click(menu, 103);
    Click(menu, 330);  // outside the range
    EXPECT_EQ(seen, (std::vector<int>{104, 101, 103}));
}

TEST(CommandRanges, ARangeCanTakeOverOkAndCancel)
{
    auto* entry = new ProbeDialog("dialog_2");
    QPointer<ProbeDialog> alive(entry);
    std::vector<int> seen;
    entry->HandleRange(1, 2, [&seen](int id) { seen.push_back(id); });
    entry->Open();
    Click(*entry, 2);
    Click(*entry, 1);
    // A default close would delete the dialog only later, so without this call the next check
    // would pass even if the dialog had closed.
    Settle();
    // This has to stop the test on failure, because the delete at the end would otherwise free the
    // dialog a second time.
    ASSERT_FALSE(alive.isNull()) << "the default close ran in place of the range";
    EXPECT_EQ(seen, (std::vector<int>{2, 1}));
    // The range handler only records the id and closes nothing, so the test has to free the dialog
    // itself.
    delete entry;
}

TEST(CommandRanges, ALaterHandlerForAnIdReplacesTheEarlierOne)
{
    ProbeDialog menu("dialog_1");
    std::vector<int> seen;
    menu.HandleRange(101, 104, [&seen](int id) { seen.push_back(id); });
    // The negative value tells the two handlers apart: 103 must give -103, while 102 still goes to
    // the range handler and gives 102.
    menu.Handle(103, [&seen] { seen.push_back(-103); });
    menu.Command(103);
    menu.Command(102);
    EXPECT_EQ(seen, (std::vector<int>{-103, 102}));
}

TEST(Commands, CommandRunsTheHandlerAsAButtonPressDoes)
{
    ProbeDialog menu("dialog_1");
    menu.Record(330);
    menu.Command(330);
    menu.Command(999);  // no handler, not 1 or 2: nothing happens
    EXPECT_EQ(menu.commands, std::vector<int>{330});
}

// A dialog that notes what it saw when its set-up step ran, and whether it was shown.
class SetUpProbe : public ui::Dialog {
public:
    explicit SetUpProbe(bool closeInSetUp = false, QWidget* owner = nullptr)
        : ui::Dialog("dialog_2", owner), closeInSetUp_(closeInSetUp)
    {
    }

    int setUps = 0;
    int shows = 0;
    // This and the next two fields start with the failing answer, so a set-up step that did not
    // run cannot pass the checks.
    bool controlsExisted = false;
    bool visibleDuringSetUp = true;
    int itemsWhenFirstShown = -1;

protected:
    void SetUp() override
    {
        ++setUps;
        // qobject_cast gives null for a null pointer and for a widget of another type, so a
        // missing or wrong control both end up as false.
        controlsExisted = qobject_cast<QListWidget*>(ControlWidget(105)) != nullptr &&
                          qobject_cast<QLineEdit*>(ControlWidget(106)) != nullptr;
        visibleDuringSetUp = isVisible();
        // The wrapper lives only inside this function; the items stay in the list widget, where
        // showEvent counts them.
        ui::ListBox recipients(*this, 105);
        recipients.Add("Ann");
        recipients.Add("Bob");
        if (closeInSetUp_) {
            CloseWindow(ui::kIdCancel);
        }
    }
    void showEvent(QShowEvent* event) override
    {
        // Only the first show takes the item count, so a later hide and show cannot overwrite it.
        // The cast is used unchecked: the template must have a list with id 105.
        if (shows++ == 0) {
            itemsWhenFirstShown = qobject_cast<QListWidget*>(ControlWidget(105))->count();
        }
        ui::Dialog::showEvent(event);
    }

private:
    bool closeInSetUp_;
};

TEST(SetUpStep, RunsOnceAfterTheControlsExistAndBeforeTheDialogIsSeen)
{
    auto* dialog = new SetUpProbe;
    QPointer<SetUpProbe> alive(dialog);
    EXPECT_EQ(dialog->setUps, 0) << "the set-up step ran in the constructor";
    dialog->Open();
    EXPECT_EQ(dialog->setUps, 1);
    EXPECT_TRUE(dialog->controlsExisted);
    EXPECT_FALSE(dialog->visibleDuringSetUp);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->itemsWhenFirstShown, 2);
    // Hiding is not closing, so the dialog survives and can be shown a second time without another
    // run of the set-up step.
    dialog->hide();
    dialog->show();
    EXPECT_EQ(dialog->setUps, 1);
    dialog->CloseWindow(ui::kIdCancel);
    Settle();
    EXPECT_TRUE(alive.isNull());
}

TEST(SetUpStep, ASetUpThatClosesTheDialogMeansItIsNeverShown)
{
    auto* dialog = new SetUpProbe(true);
    QPointer<SetUpProbe> alive(dialog);
    dialog->Open();
    // The dialog is closed but still exists here, as its deletion waits for Settle(). Its fields
    // can therefore be read, and the test must stop if it is already gone.
    ASSERT_FALSE(alive.isNull());
    EXPECT_EQ(dialog->shows, 0);
    EXPECT_FALSE(dialog->isVisible());
    Settle();
    EXPECT_TRUE(alive.isNull()) << "the closed dialog was not deleted";
}

TEST(SetUpStep, AModalDialogWhoseSetUpClosesItReturnsAtOnce)
{
    ui::Dialog owner("dialog_1");
    owner.show();
    SetUpProbe dialog(true, &owner);
    // Only fires if the dialog wrongly shows and waits: it fails the test and closes it.
    bool waited = false;
    // The timer repeats, so a tick that finds no modal window does no harm and the next one looks
    // again. It can fire while Execute() waits because that wait runs an event loop.
    QTimer guard;
    guard.setInterval(50);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            waited = true;
            modal->hide();
        }
    });
    // Has to run before Execute(): if the dialog did wait, control would not come back here to
    // start the guard.
    guard.start();
    EXPECT_EQ(dialog.Execute(), ui::kIdCancel);
    EXPECT_FALSE(waited);
    EXPECT_EQ(dialog.shows, 0);
}

TEST(ModalExecute, ReturnsTheIdThatClosedIt)
{
    ui::Dialog owner("dialog_1");
    owner.show();
    for (const int id : {ui::kIdOk, ui::kIdCancel}) {
        ModalAnswers answers;
        // Queued before Execute(), which returns only once the dialog is closed. The lambda copies
        // the id of this round, and the returned record is read after the run.
        auto seen = answers.Then([id](QWidget* window) {
            Click(*qobject_cast<ui::Dialog*>(window), id);
        });
        ui::Dialog dialog("dialog_2", &owner);
        EXPECT_EQ(dialog.Execute(), id);
        EXPECT_TRUE(seen->seen);
        EXPECT_TRUE(seen->ownerModalOnly);
        EXPECT_EQ(seen->caption, "Message Entry");
    }
}

TEST(ModalExecute, EscapeReturnsCancel)
{
    ui::Dialog owner("dialog_1");
    owner.show();
    ModalAnswers answers;
    answers.Then([](QWidget* window) { QTest::keyClick(window, Qt::Key_Escape); });
    ui::Dialog dialog("dialog_2", &owner);
    EXPECT_EQ(dialog.Execute(), ui::kIdCancel);
}

TEST(ModalExecute, AHandlerClosingWithItsOwnIdReturnsThatId)
{
    ui::Dialog owner("dialog_1");
    owner.show();
    ModalAnswers answers;
    // The click on 119 runs the handler registered two lines below, and the id that handler passes
    // to CloseWindow becomes the result of Execute().
    answers.Then([](QWidget* window) { Click(*qobject_cast<ui::Dialog*>(window), 119); });
    ProbeDialog settings("dialog_4", &owner);
    settings.Handle(119, [&settings] { settings.CloseWindow(119); });
    EXPECT_EQ(settings.Execute(), 119);
}

TEST(Modeless, DialogsAreTopLevelWithoutOwner)
{
    auto* entry = ui::OpenDialog<ui::Dialog>("dialog_2");
    QPointer<ui::Dialog> alive(entry);
    EXPECT_EQ(entry->parentWidget(), nullptr);
    EXPECT_TRUE(entry->isWindow());
    EXPECT_TRUE(entry->isVisible());
    EXPECT_EQ(entry->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(entry->testAttribute(Qt::WA_DeleteOnClose));
    // No handler is set for Cancel, so the default close runs, and the delete-on-close attribute
    // then removes the dialog.
    entry->Command(ui::kIdCancel);
    Settle();
    EXPECT_TRUE(alive.isNull());
}

TEST(Modeless, SeveralDialogsOfOneTemplateAreOpenAtOnceEachItsOwn)
{
    auto* first = ui::OpenDialog<ProbeDialog>("dialog_2");
    auto* second = ui::OpenDialog<ProbeDialog>("dialog_2");
    QPointer<ProbeDialog> firstAlive(first);
    QPointer<ProbeDialog> secondAlive(second);
    // With a recorder on id 1, pressing OK in the first dialog is noted in its commands and does
    // not close it, so it is still there for the later checks.
    first->Record(1);
    ASSERT_TRUE(first->isVisible());
    ASSERT_TRUE(second->isVisible());

    // Both wrappers bind the same control id in different dialogs; the two names read back below
    // show that neither sees the other's text.
    ui::Edit firstName(*first, 106, 36);
    ui::Edit secondName(*second, 106, 36);
    ASSERT_TRUE(ShowActive(first));
    first->ControlWidget(106)->setFocus();
    QTest::keyClicks(first->ControlWidget(106), "Jim");
    ASSERT_TRUE(ShowActive(second));
    second->ControlWidget(106)->setFocus();
    QTest::keyClicks(second->ControlWidget(106), "Sue");
    EXPECT_EQ(firstName.GetText(36), "Jim");
    EXPECT_EQ(secondName.GetText(36), "Sue");

    Click(*first, 1);
    EXPECT_EQ(first->commands, std::vector<int>{1});
    EXPECT_TRUE(second->commands.empty());

    Click(*second, 2);  // the second closes by default; the first stays
    Settle();
    EXPECT_TRUE(secondAlive.isNull());
    ASSERT_FALSE(firstAlive.isNull());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(firstName.GetText(36), "Jim");
    first->CloseWindow(2);
    Settle();
    EXPECT_TRUE(firstAlive.isNull());
}

TEST(Modeless, ADialogOpenedFromAHandlerOutlivesItsOpener)
{
    auto* menu = ui::OpenDialog<ProbeDialog>("dialog_1");
    QPointer<ProbeDialog> menuAlive(menu);
    // Lives outside the handler because the handler fills it during the click and the test reads
    // it afterwards.
    QPointer<ui::Dialog> opened;
    menu->Handle(101, [&opened] { opened = ui::OpenDialog<ui::Dialog>("dialog_2"); });
    Click(*menu, 101);
    ASSERT_FALSE(opened.isNull());
    EXPECT_EQ(opened->parentWidget(), nullptr);
    EXPECT_TRUE(menu->isVisible()) << "the opener waited or closed";
    // The opened dialog has no parent widget, so deleting the menu does not take it along as Qt
    // does with child widgets.
    menu->close();
    Settle();
    EXPECT_TRUE(menuAlive.isNull());
    ASSERT_FALSE(opened.isNull());
    EXPECT_TRUE(opened->isVisible());
    opened->CloseWindow(2);
    Settle();
    EXPECT_TRUE(opened.isNull());
}

TEST(Modeless, AHandlerMayCloseItsOwnDialog)
{
    auto* menu = ui::OpenDialog<ProbeDialog>("dialog_1");
    QPointer<ProbeDialog> alive(menu);
    int ran = 0;
    menu->Handle(104, [menu, &ran] {
        // CloseWindow returns to the handler, and the dialog object still exists until Settle().
        // The line after it touches only the test's own counter.
        menu->CloseWindow(104);
        ++ran;  // the handler goes on after closing
    });
    Click(*menu, 104);
    EXPECT_EQ(ran, 1);
    Settle();
    EXPECT_TRUE(alive.isNull());
}

TEST(WindowLook, TheMainMenuAloneHasAMinimizeBox)
{
    ui::Dialog menu("dialog_1");
    ui::Dialog entry("dialog_2");
    EXPECT_TRUE(menu.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(entry.windowFlags() & Qt::WindowMinimizeButtonHint);
    // These flags are common to both dialogs, so only the minimize hint sets the menu apart.
    for (const ui::Dialog* dialog : {&menu, &entry}) {
        EXPECT_TRUE(dialog->windowFlags() & Qt::WindowTitleHint);
        EXPECT_TRUE(dialog->windowFlags() & Qt::WindowSystemMenuHint);
        EXPECT_TRUE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
    }
}

}  // namespace
}  // namespace telvara::test
