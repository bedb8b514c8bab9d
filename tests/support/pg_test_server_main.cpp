// Starts or stops the test run's private PostgreSQL server: ctest runs "start" before the tests
// that need it and "stop" after them, so the whole run shares one server.
#include "tests/support/pg_server.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <exception>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3 || (args[1] != QLatin1String("start") && args[1] != QLatin1String("stop"))) {
        std::fprintf(stderr, "usage: pg_test_server start|stop FOLDER\n");
        return 2;
    }
    try {
        // A server left over from a run that was cut short goes first.
        stopPgServer(args[2]);
        if (args[1] == QLatin1String("start"))
            startPgServer(args[2]);
    } catch (const std::exception &error) {
        // One line, so that a run whose server cannot start says why at a glance.
        std::fprintf(stderr, "the test PostgreSQL server could not %s: %s\n", qPrintable(args[1]),
                     qPrintable(QString::fromUtf8(error.what()).simplified()));
        return 1;
    }
    return 0;
}
