// One CardDAV address book collection on the server: what changed since a sync token
// (RFC 6578 sync-collection, followed through truncated answers), every member's ETag when the
// server keeps no tokens, cards fetched by addressbook-multiget in batches, and conditional
// writes. Members are named by their path, percent-decoded, whatever form the server writes.
#pragma once

#include "sync/dav_client.h"
#include "sync/sync_collection.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <map>
#include <optional>
#include <vector>

class CardDavCollection final : public SyncCollection {
public:
    CardDavCollection(DavClient &client, QUrl collection);

    // Changes since `token` (everything when it is empty); falls back to listEtags() when the
    // server answers no sync-collection, or `useTokens` is false.
    RemoteListing changesSince(const QString &token, bool useTokens = true) override;
    RemoteListing listEtags();
    // A first sync's listing and cards in two requests: the collection's sync token, then every
    // card by an addressbook-query without a filter. Changes between the two come again in the
    // next sync's listing. None when the server answers either without what is asked (no token,
    // no query, or an answer over the size cap); changesSince() and fetch() do it then.
    std::optional<RemoteListing> everything(std::vector<RemoteCard> &cards) override;
    // Cards by href, `batch` per request; a member gone meanwhile is left out.
    std::vector<RemoteCard> fetch(const QStringList &hrefs, int batch = 200) override;
    // PUT with If-Match `etag`, or with If-None-Match: * when `etag` is empty. The new ETag goes to
    // `newEtag` when the server gives one.
    WriteOutcome put(const QString &href, const QByteArray &card, const QString &etag, QString *newEtag) override;
    WriteOutcome remove(const QString &href, const QString &etag) override;

    // The href for a new member named after `uid`.
    QString hrefFor(const QString &uid) const override;
    const QUrl &url() const { return url_; }

private:
    QUrl urlOf(const QString &href) const;
    QString memberOf(const QString &href) const; // the decoded path, or empty for the collection itself
    [[noreturn]] void refuse(const char *what, const DavReply &reply) const;

    DavClient &client_;
    QUrl url_;
    QString path_;
};
