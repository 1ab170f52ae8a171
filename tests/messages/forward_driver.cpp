// Another desk for the tests: opens the folder given as its first argument as start-up does,
// opens a reader of USER's messages above ID - 1, and forwards the message it shows to TO
// through the reader's Forward and the chooser, with "delete" as Forward and Delete:
//     forward_driver FOLDER USER ID TO forward|delete [GO-FILE]
// With a GO-FILE it makes GO-FILE.TO.ready once the reader shows the message, then waits
// for GO-FILE to exist before it presses Forward. Exits with 0 when
// the chooser closed without a box (the forward is stored), 1 when a box came up (its text on
// standard error), 2 on a wrong call, 3 when the folder could not be opened and 4 when the
// reader did not show message ID. With TELVARA_KILL_AT_OPERATION=N in the environment, the
// process kills itself with SIGKILL at the forward's N-th file operation, before that
// operation does anything.

#include "data_store.h"
#include "dialog_driver.h"
#include "forward_dialog.h"
#include "forward_test_support.h"
#include "io_error.h"
#include "message_entry_test_support.h"
#include "message_reader_dialog.h"
#include "modal_answer.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // The answers' checks report through GoogleTest.
    ::testing::InitGoogleTest(&argc, argv);
    if ((argc != 6 && argc != 7) || ::chdir(argv[1]) != 0) {
        return 2;
    }
    const std::string user = argv[2];
    const auto id = static_cast<std::int16_t>(std::atoi(argv[3]));
    const QString to = QString::fromLocal8Bit(argv[4]);
    const bool moving = std::string(argv[5]) == "delete";
    telvara::DataStore store;
    if (!store.OpenAll()) {
        return 3;
    }
    telvara::MessageReaderDialog* reader = telvara::test::OpenReaderOn(
        store, user, static_cast<std::int16_t>(id - 1), telvara::test::FixedClock(telvara::test::kOpening));
    if (reader->MessageOnShow() != std::optional<std::int16_t>(id)) {
        return 4;
    }
    if (argc == 7) {
        // Ready, with the message on show: the test starts both desks' presses at once.
        std::fclose(std::fopen((std::string(argv[6]) + "." + argv[4] + ".ready").c_str(), "w"));
        (void)QTest::qWaitFor([&] { return std::filesystem::exists(argv[6]); }, 60000);
    }
    bool boxSeen = false;
    {
        telvara::test::ModalAnswers answers;
        telvara::test::EveryBoxAnswered boxes;
        telvara::test::AnswerChooser(
            answers, {.typed = {},
                      .note = {},
                      .button = moving ? telvara::ForwardDialog::kIdForwardAndDelete : telvara::ui::kIdOk,
                      .before = [&](telvara::ForwardDialog& chooser) {
                          // The name's line, chosen with the mouse.
                          const QStringList lines = telvara::test::Lines(chooser, telvara::ForwardDialog::kIdUsers);
                          telvara::test::ClickLine(chooser, telvara::ForwardDialog::kIdUsers,
                                                   static_cast<int>(lines.indexOf(to)));
                          if (const char* killAt = std::getenv("TELVARA_KILL_AT_OPERATION"); killAt != nullptr) {
                              telvara::SetStopReporter([](const telvara::StopReport&) { std::raise(SIGKILL); });
                              telvara::fault::FailOperation(std::atol(killAt), EIO);
                          }
                      }});
        telvara::test::Click(*reader, telvara::MessageReaderDialog::kIdForward);
        telvara::test::Settle();
        for (const std::string& text : boxes.seen) {
            std::fprintf(stderr, "%s\n", text.c_str());
        }
        boxSeen = !boxes.seen.empty();
    }
    telvara::test::CloseAllDialogs();
    store.CloseAll();
    return boxSeen ? 1 : 0;
}
