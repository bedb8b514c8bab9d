// The main of test executables without windows: a QCoreApplication, so nothing links Qt Widgets.
#include "tests/support/test_watchdog.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char *argv[])
{
    QTemporaryDir runtimeDir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
    ::testing::InitGoogleTest(&argc, argv);
    installTestWatchdog();
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
