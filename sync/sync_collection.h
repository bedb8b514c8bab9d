// The collection side of the sync as a narrow interface: what changed since a sync token, every
// member's ETag, cards by href, and conditional writes. The HTTP collection (carddav_collection.h)
// is the real one; tests also run the engine over one held in memory.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <map>
#include <optional>
#include <vector>

struct RemoteListing {
    bool complete = false;              // every member is in `present`; others are gone
    std::map<QString, QString> present; // href -> ETag: changed members, or all of them
    QStringList removed;                // members the server says are gone (a delta)
    QString syncToken;                  // to ask from next time; empty when the server gives none
};

struct RemoteCard {
    QString href;
    QString etag;
    QByteArray card;
};

enum class WriteOutcome { Done, PreconditionFailed, Gone };

// One conditional write of a batch: a PUT of `card`, or a DELETE.
struct CollectionWrite {
    bool isDelete = false;
    QString href;
    QByteArray card; // PUT
    QString ifMatch; // empty: If-None-Match: * for a PUT, unconditional for a DELETE
};

// What became of one write of a batch: answered (`outcome`, and a PUT's new ETag), failed
// (`failure`, the Failure it threw), or never sent because an earlier one failed.
struct WriteResult {
    bool answered = false;
    WriteOutcome outcome = WriteOutcome::Done;
    QString etag;
    std::exception_ptr failure;
};

class SyncCollection {
public:
    virtual ~SyncCollection() = default;

    // Changes since `token` (everything, `complete`, when it is empty or the server no longer
    // knows it); every member's ETag when the server answers no sync-collection, or `useTokens`
    // is false.
    virtual RemoteListing changesSince(const QString &token, bool useTokens) = 0;
    // A first sync's listing and its cards at once; none when the collection cannot give both
    // (changesSince() and fetch() do it then).
    virtual std::optional<RemoteListing> everything(std::vector<RemoteCard> &cards) = 0;
    // Cards by href, `batch` per request; a member gone meanwhile is left out.
    virtual std::vector<RemoteCard> fetch(const QStringList &hrefs, int batch) = 0;
    // Stores `card` with If-Match `etag`, or If-None-Match: * when `etag` is empty; the new ETag
    // goes to `newEtag`, empty when the server gives none that names these bytes.
    virtual WriteOutcome put(const QString &href, const QByteArray &card, const QString &etag, QString *newEtag) = 0;
    virtual WriteOutcome remove(const QString &href, const QString &etag) = 0;
    // A batch of writes to distinct members, one result each, in order. The writes may go out at
    // once; this one sends them one by one and stops at the first that throws.
    virtual std::vector<WriteResult> writeAll(const std::vector<CollectionWrite> &writes)
    {
        std::vector<WriteResult> results(writes.size());
        for (std::size_t i = 0; i < writes.size(); ++i) {
            const CollectionWrite &write = writes[i];
            try {
                results[i].outcome = write.isDelete ? remove(write.href, write.ifMatch)
                                                    : put(write.href, write.card, write.ifMatch, &results[i].etag);
                results[i].answered = true;
            } catch (...) {
                results[i].failure = std::current_exception();
                break;
            }
        }
        return results;
    }
    // The href for a new member named after `uid`.
    virtual QString hrefFor(const QString &uid) const = 0;
};
