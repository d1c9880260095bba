// Test entry for window-level tests: one QApplication on the offscreen platform.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // No test reaches the user's own secret store: without the session bus
    // the window keeps passwords in its settings file. The secret-service
    // tests run this program again on a bus of their own, marked by this variable.
    if (!qEnvironmentVariableIsSet("QUILLO_TEST_SECRET_SERVICE"))
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
