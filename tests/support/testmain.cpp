// main() of every test program: GoogleTest under a QApplication, offscreen unless the
// environment names another platform.
#include "store/servermodule.h"
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    store::useServerModule(&store::linkedServerModule());  // the tests reach the server backend's own classes
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zorvet-tests"));
    QApplication::setApplicationDisplayName(QStringLiteral("Зорвет"));
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
