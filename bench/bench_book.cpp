#include "bench/bench_book.h"

#include "records/sqlite/sqlite_recordset.h"

#include <QFile>

namespace {

QtMessageHandler qtDefaultMessages = nullptr;

// The offscreen platform warns of a window feature it lacks each time a window is shown; the
// windows the benches show need none, and the line would crowd their figures.
void withoutOffscreenWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    if (qtDefaultMessages)
        qtDefaultMessages(type, context, message);
}

} // namespace

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

SqliteDb openRaw(const QString &path)
{
    sqlite3 *db = nullptr;
    // In the threading mode the program's own connections use, so that the baselines pay no
    // mutex calls the program does not.
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    return SqliteDb(db);
}

void makeGeneratedBook(const QString &path, int entries, const std::function<QString(int)> &cityOf)
{
    SqliteDb db = openRaw(path);
    SqliteRecordset::createSchema(db.get());
    // One transaction around all the rows spares a commit for each insert.
    execute(db.get(), "BEGIN", {});
    Statement insert(db.get(), "INSERT INTO Addresses (FirstName, LastName, Address, City, StateOrProvince) "
                               "VALUES (?1, ?2, ?3, ?4, ?5)");
    for (int i = 0; i < entries; ++i) {
        // SQLite refuses new bindings on a statement that has been stepped until it is reset.
        insert.reset();
        insert.bindText(1, QStringLiteral("First%1").arg(i));
        insert.bindText(2, QStringLiteral("Lastname%1").arg(i));
        insert.bindText(3, QStringLiteral("%1 Long Street Name").arg(i));
        insert.bindText(4, cityOf(i));
        // The remainder keeps the number to five digits: entry 99999 gets "ST 0" again.
        insert.bindText(5, QStringLiteral("ST %1").arg(i % 99999));
        insert.step();
    }
    execute(db.get(), "COMMIT", {});
}

void useOffscreenPlatform(const QString &runtimeDir)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir));
    static bool filtered = false;
    if (!filtered) {
        qtDefaultMessages = qInstallMessageHandler(withoutOffscreenWarnings);
        filtered = true;
    }
}
