// How long the first sync of a book takes to send its cards up, against plain clients sending the
// same number of cards, on a local Radicale, Xandikos and DAViCal.
//
// Baselines: the cards PUT one at a time (If-None-Match: *, each waiting for its answer), and the
// same PUTs all handed at once to one Qt Network manager, which keeps up to six connections to a
// host. Then the first sync of a book of as many entries into an empty address book (the listing,
// the state rows, the PUTs a few at once, each row after its answer). Each run has a server of its
// own, so every one starts from an empty address book.
#include "bench/bench_book.h"
#include "sync/carddav_collection.h"
#include "sync/dav_client.h"
#include "sync/recordset_book.h"
#include "sync/sqlite_sync_state.h"
#include "sync/sync_engine.h"
#include "tests/support/dav_server.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {

QByteArray card(int i)
{
    return QStringLiteral(
               "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:plain-%1\r\nFN:Given%1 Family%1\r\nN:Family%1;Given%1;;;\r\n"
               "TEL;TYPE=CELL:+1 555 %1\r\nEMAIL:p%1@example.org\r\nEND:VCARD\r\n")
        .arg(i)
        .toUtf8();
}

DavClientSettings settings()
{
    DavClientSettings s;
    s.credentials = {QLatin1String(DavServer::kUser), QLatin1String(DavServer::kPassword)};
    s.timeoutMs = 600'000;
    return s;
}

std::unique_ptr<DavServer> started(DavServerKind kind)
{
    auto server = std::make_unique<DavServer>(kind);
    if (!server->start()) {
        std::fprintf(stderr, "first_upload_bench: %s\n", qPrintable(server->error()));
        return nullptr;
    }
    return server;
}

QUrl memberUrl(const DavServer &server, int i)
{
    QUrl url(server.root());
    url.setPath(server.collectionPath() + QStringLiteral("plain-%1.vcf").arg(i));
    return url;
}

// False when a PUT was not stored.
bool putOneAtATime(const DavServer &server, int cards)
{
    DavClient client(settings());
    for (int i = 0; i < cards; ++i) {
        const DavReply reply = client.send("PUT", memberUrl(server, i), card(i),
                                           {{"Content-Type", "text/vcard; charset=utf-8"}, {"If-None-Match", "*"}});
        if (reply.status < 200 || reply.status >= 300)
            return false;
    }
    return true;
}

bool putAllAtOnce(const DavServer &server, int cards)
{
    QNetworkAccessManager manager;
    QEventLoop loop;
    int left = cards;
    bool stored = true;
    const QByteArray auth =
        "Basic " + (QByteArray(DavServer::kUser) + ':' + QByteArray(DavServer::kPassword)).toBase64();
    std::vector<std::unique_ptr<QNetworkReply>> replies;
    for (int i = 0; i < cards; ++i) {
        QNetworkRequest request(memberUrl(server, i));
        request.setRawHeader("Content-Type", "text/vcard; charset=utf-8");
        request.setRawHeader("If-None-Match", "*");
        request.setRawHeader("Authorization", auth);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        QNetworkReply *reply = manager.put(request, card(i));
        replies.emplace_back(reply);
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            stored = stored && status >= 200 && status < 300;
            if (--left == 0)
                loop.quit();
        });
    }
    loop.exec();
    return stored;
}

std::optional<SyncReport> firstSync(const DavServer &server, int cards)
{
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("book.sqlite"));
    makeGeneratedBook(book, cards, [](int) { return QStringLiteral("Springfield"); });
    SqliteSyncState(book).pair(server.collection());
    DavClient client(settings());
    CardDavCollection collection(client, QUrl(server.collection()));
    RecordsetBook side(book);
    SqliteSyncState state(book);
    return syncWithCollection(side, state, collection, {});
}

// Seconds that `run` took, or a negative number when it failed.
template <typename Run>
double timed(Run run)
{
    const auto start = Clock::now();
    return run() ? secondsSince(start) : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int cards = argc > 1 ? std::atoi(argv[1]) : 500;
    bool allWell = true;
    for (const DavServerKind kind : {DavServerKind::Radicale, DavServerKind::Xandikos, DavServerKind::Davical}) {
        double oneAtATime = -1;
        double allAtOnce = -1;
        double sync = -1;
        int up = 0;
        if (const auto server = started(kind))
            oneAtATime = timed([&] { return putOneAtATime(*server, cards); });
        if (const auto server = started(kind))
            allAtOnce = timed([&] { return putAllAtOnce(*server, cards); });
        if (const auto server = started(kind))
            sync = timed([&] {
                const std::optional<SyncReport> report = firstSync(*server, cards);
                up = report ? report->up : 0;
                return up == cards;
            });
        if (oneAtATime <= 0 || allAtOnce <= 0 || sync <= 0) {
            std::fprintf(stderr, "first_upload_bench: a run on %s failed (%d of %d up in the sync)\n", nameOf(kind), up,
                         cards);
            allWell = false;
            continue;
        }
        std::printf("first sync of %d cards up to a local %s, against plain PUTs of as many cards\n", cards,
                    nameOf(kind));
        std::printf("  plain PUTs, one at a time: %.3f s (baseline)\n", oneAtATime);
        std::printf("  plain PUTs, all at once:   %.3f s = %.2fx baseline\n", allAtOnce, allAtOnce / oneAtATime);
        std::printf("  first sync up:             %.3f s = %.2fx baseline, %.2fx the PUTs all at once\n", sync,
                    sync / oneAtATime, sync / allAtOnce);
    }
    return allWell ? 0 : 1;
}
