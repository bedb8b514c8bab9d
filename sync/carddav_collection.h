// One CardDAV address book collection on the server: what changed since a sync token
// (RFC 6578 sync-collection, followed through truncated answers), every member's ETag when the
// server keeps no tokens, cards fetched by addressbook-multiget in batches, and conditional
// writes. Members are named by their path, percent-decoded, whatever form the server writes.
#pragma once

#include "sync/dav_client.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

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

class CardDavCollection {
public:
    CardDavCollection(DavClient &client, QUrl collection);

    // Changes since `token` (everything when it is empty); falls back to listEtags() when the
    // server answers no sync-collection, or `useTokens` is false.
    RemoteListing changesSince(const QString &token, bool useTokens = true);
    RemoteListing listEtags();
    // A first sync's listing and cards in two requests: the collection's sync token, then every
    // card by an addressbook-query without a filter. Changes between the two come again in the
    // next sync's listing. None when the server answers either without what is asked (no token,
    // no query, or an answer over the size cap); changesSince() and fetch() do it then.
    std::optional<RemoteListing> everything(std::vector<RemoteCard> &cards);
    // Cards by href, `batch` per request; a member gone meanwhile is left out.
    std::vector<RemoteCard> fetch(const QStringList &hrefs, int batch = 200);
    // PUT with If-Match `etag`, or with If-None-Match: * when `etag` is empty. The new ETag goes to
    // `newEtag` when the server gives one.
    WriteOutcome put(const QString &href, const QByteArray &card, const QString &etag, QString *newEtag);
    WriteOutcome remove(const QString &href, const QString &etag);

    // The href for a new member named after `uid`.
    QString hrefFor(const QString &uid) const;
    const QUrl &url() const { return url_; }

private:
    QUrl urlOf(const QString &href) const;
    QString memberOf(const QString &href) const; // the decoded path, or empty for the collection itself
    [[noreturn]] void refuse(const char *what, const DavReply &reply) const;

    DavClient &client_;
    QUrl url_;
    QString path_;
};
