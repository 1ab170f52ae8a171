#include <QApplication>

#include <gtest/gtest.h>

// Test entry for the dialog tests: a QApplication on the offscreen platform, so the real
// dialogs run headless.
int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
