#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Test entry for the dialog tests: a QApplication on the offscreen platform, so the real
// dialogs run headless, with per-login settings in a folder of the run's own (programs the
// tests start inherit it), so that no test reads or writes the real ones or another run's.
int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QTemporaryDir settings;
    if (!settings.isValid()) {
        return 1;
    }
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
