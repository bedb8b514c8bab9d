// How the sync with a CardDAV server compares with a plain client, on a local Radicale holding
// 10,000 cards.
//
// Baseline: the same cards fetched in one addressbook-multiget and read, as the plainest client
// would. Then the first sync down into a new book (the listing, multigets in batches, every
// entry stored through the record source, the state written), a sync with nothing changed, and
// a sync with 100 cards changed on the server and 100 entries changed in the book.
#include "bench/bench_book.h"
#include "sync/carddav_collection.h"
#include "sync/dav_client.h"
#include "sync/dav_xml.h"
#include "sync/recordset_book.h"
#include "sync/sqlite_sync_state.h"
#include "sync/sync_engine.h"
#include "tests/support/book_fixture.h"
#include "tests/support/dav_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kCards = 10'000;
constexpr int kChanges = 100;

QByteArray card(int i, const char *city)
{
    return QStringLiteral(
               "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:bench-%1\r\nFN:Given%1 Family%1\r\nN:Family%1;Given%1;;;\r\n"
               "TEL;TYPE=CELL:+1 555 %1\r\nEMAIL:p%1@example.org\r\nADR;TYPE=HOME:;;%1 Main St;%2;ST;;\r\n"
               "END:VCARD\r\n")
        .arg(i)
        .arg(QLatin1String(city))
        .toUtf8();
}

DavClientSettings settings()
{
    DavClientSettings s;
    s.credentials = {QLatin1String(DavServer::kUser), QLatin1String(DavServer::kPassword)};
    s.timeoutMs = 600'000;
    return s;
}

struct Timed {
    double seconds = 0;
    int requests = 0;
    SyncReport report;
};

Timed timedSync(const QString &book, const QUrl &collection)
{
    DavClient client(settings());
    CardDavCollection cards(client, collection);
    RecordsetBook side(book);
    SqliteSyncState state(book);
    const auto start = Clock::now();
    Timed timed;
    timed.report = syncWithCollection(side, state, cards, {});
    timed.seconds = secondsSince(start);
    timed.requests = client.requestsSent();
    return timed;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    DavServer server(DavServerKind::Radicale);
    if (!server.start()) {
        std::fprintf(stderr, "sync_bench: %s\n", qPrintable(server.error()));
        return 1;
    }
    // The cards go straight into the server's folder, as a backup restored there would.
    const QString folder = server.folder() + QStringLiteral("/store/collection-root/ann/contacts/");
    QStringList hrefs;
    for (int i = 0; i < kCards; ++i) {
        QFile file(folder + QStringLiteral("bench-%1.vcf").arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(card(i, "Springfield")) < 0)
            return 1;
        hrefs << server.collectionPath() + QStringLiteral("bench-%1.vcf").arg(i);
    }
    const QUrl collection(server.collection());
    DavClient plain(settings());
    CardDavCollection warm(plain, collection);
    // Radicale builds its history of the collection at the first sync-collection (about ten
    // times a multiget here), once for whoever comes first; neither side is charged with it.
    warm.changesSince(QString());

    auto start = Clock::now();
    // The answer is read as it arrives, as every answer the sync takes is.
    MultistatusStream answer;
    plain.send("REPORT", collection, multigetBody(hrefs), {{"Depth", "1"}}, [&answer](QByteArrayView piece) {
        answer.feed(piece);
        return answer.heldBytes();
    });
    const std::size_t fetched = answer.finish().responses.size();
    const double baseline = secondsSince(start);
    if (fetched != static_cast<std::size_t>(kCards)) {
        std::fprintf(stderr, "sync_bench: the plain multiget read %zu cards\n", fetched);
        return 1;
    }

    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("book.sqlite"));
    makeBook(book, {});
    {
        // The first sync pairs the book.
        SqliteSyncState(book).pair(collection.toString());
    }
    const Timed first = timedSync(book, collection);
    const Timed idle = timedSync(book, collection);

    // 100 cards changed on the server by a plain client (each PUT timed: the server's own cost
    // of a write, which no client goes around), and 100 other entries in the book.
    const RemoteListing listing = warm.changesSince(QString());
    start = Clock::now();
    for (int i = 0; i < kChanges; ++i) {
        const QString href = server.collectionPath() + QStringLiteral("bench-%1.vcf").arg(i);
        QString etag;
        warm.put(href, card(i, "Shelbyville"), listing.present.at(href), &etag);
    }
    const double plainPuts = secondsSince(start);
    sqlOn(book, QStringLiteral("UPDATE Addresses SET City = 'Capital City' WHERE ID > %1 AND ID <= %2")
                    .arg(kCards - kChanges)
                    .arg(kCards)
                    .toUtf8()
                    .constData());
    const Timed changed = timedSync(book, collection);

    std::printf("sync of %d cards on a local Radicale, against one plain addressbook-multiget of them all\n", kCards);
    std::printf("  plain multiget:         %.3f s (baseline)\n", baseline);
    std::printf("  first sync down:        %.3f s = %.2fx baseline (%d requests, %d entries stored)\n", first.seconds,
                first.seconds / baseline, first.requests, first.report.down);
    std::printf("  sync, nothing changed:  %.3f s = %.2fx baseline (%d requests)\n", idle.seconds,
                idle.seconds / baseline, idle.requests);
    std::printf("  %d plain PUTs:         %.3f s (baseline for writes)\n", kChanges, plainPuts);
    std::printf("  sync, %d changes each side: %.3f s = %.2fx the plain PUTs (%d requests, %d up, %d down)\n", kChanges,
                changed.seconds, changed.seconds / plainPuts, changed.requests, changed.report.up, changed.report.down);
    return first.report.down == kCards && changed.report.up == kChanges && changed.report.down == kChanges ? 0 : 1;
}
