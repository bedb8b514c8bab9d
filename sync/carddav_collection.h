// One CardDAV address book collection on the server: what changed since a sync token
// (RFC 6578 sync-collection, followed through truncated answers), every member's ETag when the
// server keeps no tokens, cards fetched by addressbook-multiget in batches, and conditional
// writes. Members are named by their path, percent-decoded, whatever form the server writes.
#pragma once

#include "sync/dav_client.h"
#include "sync/dav_xml.h"
#include "sync/sync_collection.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <map>
#include <optional>
#include <vector>

// A request whose 207 answer is read as a multistatus while it arrives, into `answer`.
DavReply sendForMultistatus(DavClient &client, const QByteArray &verb, const QUrl &url, const QByteArray &body,
                            const char *depth, Multistatus &answer);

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
    // `newEtag` when the server gives one, in its answer or, when that has none, asked for at once.
    WriteOutcome put(const QString &href, const QByteArray &card, const QString &etag, QString *newEtag) override;
    WriteOutcome remove(const QString &href, const QString &etag) override;
    // The writes over a few connections at once, each with its own condition; the answers are
    // read in order once all are in. After a write fails no further one is sent.
    std::vector<WriteResult> writeAll(const std::vector<CollectionWrite> &writes) override;

    // The href for a new member named after `uid`.
    QString hrefFor(const QString &uid) const override;
    const QUrl &url() const { return url_; }
    // Hrefs the server's answers named on another host or outside the collection, left alone:
    // the first few, and how many there were in all.
    const QStringList &skippedHrefs() const { return skipped_; }
    qsizetype skippedCount() const { return skippedCount_; }

private:
    QUrl urlOf(const QString &href) const;
    // The decoded path of a member; empty for the collection itself, one below it, or an href
    // elsewhere (which is noted as skipped).
    QString memberOf(const QString &href);
    bool isCollection(const QString &href) const;
    QString etagOf(const QString &href); // a member's ETag, asked of the server; empty when none
    DavReply send(DavClient &client, const CollectionWrite &write) const;
    WriteOutcome outcomeOf(const CollectionWrite &write, const DavReply &reply, QString *newEtag);
    DavReply ask(const QByteArray &verb, const QByteArray &body, const char *depth, Multistatus &answer);
    [[noreturn]] void refuse(const char *what, const DavReply &reply) const;

    DavClient &client_;
    QUrl url_;
    QString path_;
    QStringList skipped_;
    qsizetype skippedCount_ = 0;
};
