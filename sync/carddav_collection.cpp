/*
 * Turns the steps of a sync into WebDAV requests on one collection and sorts the answers by
 * member. Reads go out through ask() and are parsed as they arrive; the hrefs in their answers
 * pass through memberOf(), so listings, fetches and writes name a member by the same decoded path.
 * A write is sent by send() and then judged by outcomeOf(), which may ask the server again for an
 * ETag. writeAll() keeps these two halves apart: sending runs on several threads, judging on the
 * calling thread once they have ended, because judging uses the shared client and the skipped
 * list.
 */
#include "sync/carddav_collection.h"

#include "base/failure.h"
#include "sync/dav_xml.h"

#include <QUuid>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace {

// Writes sent at once, each over a connection of its own: few enough for any server.
constexpr std::size_t kConnections = 4;

} // namespace

CardDavCollection::CardDavCollection(DavClient &client, QUrl collection)
    : client_(client)
    , url_(std::move(collection))
{
    // path_ is kept decoded and with a closing slash because memberOf() tests by prefix: without
    // the slash, "/dav/book" would also take in "/dav/bookshelf/x.vcf".
    QString path = url_.path(QUrl::FullyDecoded);
    if (!path.endsWith(u'/'))
        path += u'/';
    url_.setPath(path, QUrl::DecodedMode);
    path_ = path;
}

QUrl CardDavCollection::urlOf(const QString &href) const
{
    // `href` is a decoded path, so DecodedMode takes a percent sign in it as a plain character.
    // Scheme, host and port come from the collection.
    QUrl url = url_;
    url.setPath(href, QUrl::DecodedMode);
    return url;
}

DavReply sendForMultistatus(DavClient &client, const QByteArray &verb, const QUrl &url, const QByteArray &body,
                            const char *depth, Multistatus &answer)
{
    // `answer` is filled only for a 207 and is otherwise left as it was, so callers look at the
    // status before they read it. The stream reports how many bytes it holds after each piece,
    // which gives the client a figure to act on while the body is still arriving.
    MultistatusStream stream;
    DavReply reply = client.send(verb, url, body, {{"Depth", depth}}, [&stream](QByteArrayView piece) {
        stream.feed(piece);
        return stream.heldBytes();
    });
    if (reply.status == 207)
        answer = stream.finish();
    return reply;
}

DavReply CardDavCollection::ask(const QByteArray &verb, const QByteArray &body, const char *depth, Multistatus &answer)
{
    return sendForMultistatus(client_, verb, url_, body, depth, answer);
}

namespace {

bool sameServer(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(-1) == b.port(-1);
}

} // namespace

bool CardDavCollection::isCollection(const QString &href) const
{
    // Resolving first lets a full URL, an absolute path and a relative href compare alike. The
    // closing slash is optional here: with path_ "/dav/book/", both "/dav/book" and "/dav/book/"
    // name the collection.
    const QUrl resolved = url_.resolved(QUrl(href, QUrl::TolerantMode));
    const QString path = resolved.path(QUrl::FullyDecoded);
    return sameServer(resolved, url_) && (path == path_ || path + u'/' == path_);
}

QString CardDavCollection::memberOf(const QString &href)
{
    // The collection's own entry is tested first, as written without its slash it would fail the
    // prefix test below and be noted as skipped.
    if (isCollection(href))
        return {};
    // With path_ "/dav/book/", the hrefs "a%20b.vcf" and "/dav/book/a%20b.vcf" both become
    // "/dav/book/a b.vcf".
    const QUrl resolved = url_.resolved(QUrl(href, QUrl::TolerantMode));
    QString path = resolved.path(QUrl::FullyDecoded);
    if (!sameServer(resolved, url_) || !path.startsWith(path_)) {
        if (!skipped_.contains(href)) {
            ++skippedCount_;
            // The list stops at ten so that a server naming many foreign hrefs cannot make it grow
            // without end; the counter goes on.
            if (skipped_.size() < 10)
                skipped_.append(href);
        }
        return {};
    }
    if (path.endsWith(u'/'))
        return {}; // a collection inside this one holds no card of it
    return path;
}

QString CardDavCollection::hrefFor(const QString &uid) const
{
    QString safe;
    // Anything but ASCII letters, digits, "-" and "_" becomes "-", so the name stays one path
    // segment: "urn:uuid:1a/2" gives "urn-uuid-1a-2". Two uids can thus share a name; a PUT
    // without an ETag then ends in PreconditionFailed instead of overwriting the other card.
    for (const QChar c : uid)
        safe += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'-' || c == u'_' ? c : QChar(u'-');
    if (safe.isEmpty())
        safe = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return path_ + safe + QStringLiteral(".vcf");
}

void CardDavCollection::refuse(const char *what, const DavReply &reply) const
{
    if (reply.status == 401)
        throw Failure(
            QStringLiteral("the server at %1 refused the user name or password (401)").arg(quoted(shownUrl(url_))));
    if (reply.status == 507)
        throw Failure(QStringLiteral("the server at %1 has no room for more (507) while %2")
                          .arg(quoted(shownUrl(url_)), QLatin1String(what)));
    throw Failure(QStringLiteral("the server at %1 answered %2 while %3")
                      .arg(quoted(shownUrl(url_)), shownStatus(reply), QLatin1String(what)));
}

RemoteListing CardDavCollection::changesSince(const QString &token, bool useTokens)
{
    if (!useTokens)
        return listEtags();
    RemoteListing listing;
    // Only a sync begun without a token names the whole membership; one begun with a token brings
    // just the differences.
    listing.complete = token.isEmpty();
    QString asked = token;
    // A large collection answers a part at a time: 507 on the collection itself, with a token
    // to go on from. Each round must move the token on, or the server is going in circles.
    for (int round = 0;; ++round) {
        Multistatus answer;
        const DavReply reply = ask("REPORT", syncCollectionBody(asked), "0", answer);
        if (reply.status == 403 || reply.status == 409) {
            // With no token to blame, the refusal concerns the report itself, so the plain listing
            // takes its place.
            if (asked.isEmpty())
                return listEtags();
            // The token is no longer valid: start over with a whole listing.
            return changesSince(QString(), true);
        }
        // The server does not do this report. The listing returned instead is complete and has no
        // token, even when a token was given, and parts gathered in earlier rounds are dropped
        // with `listing`.
        if (reply.status == 400 || reply.status == 404 || reply.status == 405 || reply.status == 501)
            return listEtags();
        if (reply.status == 401)
            refuse("asking what changed", reply);
        if (reply.status != 207)
            refuse("asking what changed", reply);
        bool truncated = false;
        for (const DavResource &resource : answer.responses) {
            if (isCollection(resource.href)) {
                // A 507 on the collection's own entry marks a partial answer; it says nothing
                // about a member, so the entry goes no further.
                truncated = truncated || resource.status == 507;
                continue;
            }
            const QString member = memberOf(resource.href);
            if (member.isEmpty())
                continue;
            // The latest word on a member wins across rounds: each branch takes it out of the
            // other container, so a member removed in one part and stored again in a later one
            // ends up in `present` alone.
            if (resource.status == 404) {
                listing.present.erase(member);
                listing.removed.append(member);
            } else if (resource.status >= 200 && resource.status < 300) {
                listing.removed.removeAll(member);
                listing.present[member] = resource.etag;
            }
        }
        // The token is needed both to go on after a partial answer and as the starting point of
        // the next sync, so an answer without one cannot be used.
        if (!answer.hasSyncToken)
            throw Failure(
                QStringLiteral("the server at %1 answered the sync without a sync token").arg(quoted(shownUrl(url_))));
        listing.syncToken = answer.syncToken;
        if (!truncated)
            return listing;
        // The first test catches a token that stands still. The round limit catches one that moves
        // without getting anywhere, such as A, B, A, B.
        if (answer.syncToken == asked || round > 10000)
            throw Failure(QStringLiteral("the server at %1 sends the same part of its changes again and again")
                              .arg(quoted(shownUrl(url_))));
        asked = answer.syncToken;
    }
}

std::optional<RemoteListing> CardDavCollection::everything(std::vector<RemoteCard> &cards)
{
    Multistatus tokenAnswer;
    // The token must be asked for before the cards. Taken afterwards, it would already cover a
    // change made between the two requests, and that change would never be reported.
    const DavReply tokenReply = ask("PROPFIND", propfindBody({QStringLiteral("sync-token")}, {}), "0", tokenAnswer);
    // Wrong credentials fail here at once, since the fallback would meet the same refusal; other
    // statuses merely send the caller to the slower way.
    if (tokenReply.status == 401)
        refuse("asking for its sync token", tokenReply);
    if (tokenReply.status != 207)
        return std::nullopt;
    RemoteListing listing;
    listing.complete = true;
    for (const DavResource &resource : tokenAnswer.responses)
        if (isCollection(resource.href) && resource.status >= 200 && resource.status < 300)
            listing.syncToken = resource.syncToken;
    if (listing.syncToken.isEmpty())
        return std::nullopt;
    Multistatus answer;
    try {
        if (ask("REPORT", queryAllBody(), "1", answer).status != 207)
            return std::nullopt;
    } catch (const Failure &) {
        return std::nullopt; // larger than the cap, say: the listing and batches go on
    }
    for (const DavResource &resource : answer.responses) {
        const QString member = memberOf(resource.href);
        if (member.isEmpty() || resource.status < 200 || resource.status >= 300)
            continue;
        // One member without its card means the query cannot stand in for fetch(), so the whole
        // shortcut is given up.
        if (resource.addressData.isEmpty())
            return std::nullopt;
        listing.present[member] = resource.etag;
        cards.push_back({member, resource.etag, resource.addressData});
    }
    return listing;
}

RemoteListing CardDavCollection::listEtags()
{
    // Depth 1 brings the collection's own entry along with its members; memberOf() answers empty
    // for it. The listing carries no sync token.
    Multistatus answer;
    const DavReply reply = ask("PROPFIND", propfindBody({QStringLiteral("getetag")}, {}), "1", answer);
    if (reply.status != 207)
        refuse("listing the cards", reply);
    RemoteListing listing;
    listing.complete = true;
    for (const DavResource &resource : answer.responses) {
        const QString member = memberOf(resource.href);
        if (!member.isEmpty() && resource.status >= 200 && resource.status < 300)
            listing.present[member] = resource.etag;
    }
    return listing;
}

std::vector<RemoteCard> CardDavCollection::fetch(const QStringList &hrefs, int batch)
{
    std::vector<RemoteCard> cards;
    // `batch` is the loop's step and must be above zero. With 450 hrefs and a batch of 200 the
    // requests ask for 200, 200 and 50; an empty list sends none.
    for (qsizetype at = 0; at < hrefs.size(); at += batch) {
        QStringList encoded;
        // The request body carries hrefs as URLs, so the decoded member path is encoded again: "a
        // b.vcf" goes out as "a%20b.vcf".
        for (const QString &href : hrefs.mid(at, batch))
            encoded.append(urlOf(href).path(QUrl::FullyEncoded));
        Multistatus answer;
        const DavReply reply = ask("REPORT", multigetBody(encoded), "1", answer);
        if (reply.status != 207)
            refuse("fetching cards", reply);
        for (const DavResource &resource : answer.responses) {
            const QString member = memberOf(resource.href);
            if (member.isEmpty() || resource.status < 200 || resource.status >= 300)
                continue;
            // A member reported as found but without data fails the fetch; leaving it out would
            // make it look like one that has gone.
            if (resource.addressData.isEmpty())
                throw Failure(QStringLiteral("the server at %1 sent %2 without its card")
                                  .arg(quoted(shownUrl(url_)), quoted(member)));
            cards.push_back({member, resource.etag, resource.addressData});
        }
    }
    return cards;
}

DavReply CardDavCollection::send(DavClient &client, const CollectionWrite &write) const
{
    // The ETag picks the condition: a PUT with one replaces just that version, a PUT without one
    // only creates, and a DELETE without one is unconditional. The client is a parameter so that
    // each thread of writeAll() can pass its own.
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    if (!write.isDelete) {
        headers.emplace_back("Content-Type", "text/vcard; charset=utf-8");
        if (write.ifMatch.isEmpty())
            headers.emplace_back("If-None-Match", "*");
    }
    if (!write.ifMatch.isEmpty())
        headers.emplace_back("If-Match", write.ifMatch.toUtf8());
    return client.send(write.isDelete ? "DELETE" : "PUT", urlOf(write.href), write.card, headers);
}

WriteOutcome CardDavCollection::outcomeOf(const CollectionWrite &write, const DavReply &reply, QString *newEtag)
{
    if (reply.status == 412)
        return WriteOutcome::PreconditionFailed;
    // A 404 means the member has gone only if one was expected there. For a new card it falls
    // through to the refusal below, as there was no member to lose.
    if (reply.status == 404 && (write.isDelete || !write.ifMatch.isEmpty()))
        return WriteOutcome::Gone;
    if (reply.status < 200 || reply.status >= 300)
        refuse(write.isDelete ? "deleting a card" : "storing a card", reply);
    // `newEtag` is written only for a stored card; a delete leaves it alone.
    if (write.isDelete)
        return WriteOutcome::Done;
    // A weak ETag says nothing about these bytes; the next listing brings the real one. A server
    // that answers none (DAViCal, which rewrites what it stores) is asked for it at once: without
    // it the card would pass for changed there at the next sync.
    const QString given = reply.etag.isEmpty() ? etagOf(write.href) : QString::fromUtf8(reply.etag);
    *newEtag = given.startsWith(u"W/") ? QString() : given;
    return WriteOutcome::Done;
}

WriteOutcome CardDavCollection::put(const QString &href, const QByteArray &card, const QString &etag, QString *newEtag)
{
    const CollectionWrite write{false, href, card, etag};
    return outcomeOf(write, send(client_, write), newEtag);
}

WriteOutcome CardDavCollection::remove(const QString &href, const QString &etag)
{
    const CollectionWrite write{true, href, {}, etag};
    QString unused;
    return outcomeOf(write, send(client_, write), &unused);
}

std::vector<WriteResult> CardDavCollection::writeAll(const std::vector<CollectionWrite> &writes)
{
    // A single write gains nothing from further connections and takes the base class's way.
    if (writes.size() < 2)
        return SyncCollection::writeAll(writes);
    // Each connection is a client of its own on a thread of its own, sending one write after
    // another; a failure stops every connection from taking a further write.
    struct Sent {
        std::optional<DavReply> reply;
        std::exception_ptr failure;
    };
    std::vector<Sent> sent(writes.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::atomic<int> requests{0};
    const auto connection = [&] {
        DavClient client(client_.settings());
        // The atomic counter gives each index to one thread only, so no two threads touch the same
        // element of `sent` and it needs no lock. `failed` is read after an index is taken, so
        // that write may stay unsent; requests already under way still finish.
        for (std::size_t i = next++; i < writes.size() && !failed; i = next++) {
            try {
                sent[i].reply = send(client, writes[i]);
            } catch (...) {
                sent[i].failure = std::current_exception();
                failed = true;
            }
        }
        requests += client.requestsSent();
    };
    {
        // The end of this block joins the threads, as a jthread does when destroyed. `sent` and
        // `requests` must not be read before that.
        std::vector<std::jthread> connections;
        for (std::size_t c = 0; c < std::min(writes.size(), kConnections); ++c)
            connections.emplace_back(connection);
    }
    // The threads' own clients did the sending, so their requests are added to the shared client's
    // count here.
    client_.countRequests(requests);
    std::vector<WriteResult> results(writes.size());
    for (std::size_t i = 0; i < writes.size(); ++i) {
        results[i].failure = sent[i].failure;
        // A write that was never sent has neither reply nor failure, and one that failed in
        // sending has only the failure; `answered` is not set for either.
        if (!sent[i].reply)
            continue;
        try {
            // This may send a request over client_ and add to the skipped list, so it runs on the
            // calling thread. A refusal is kept with its own write, and the remaining answers are
            // still judged.
            results[i].outcome = outcomeOf(writes[i], *sent[i].reply, &results[i].etag);
            results[i].answered = true;
        } catch (...) {
            results[i].failure = std::current_exception();
        }
    }
    return results;
}

QString CardDavCollection::etagOf(const QString &href)
{
    Multistatus answer;
    // Asked of the member's own URL, which ask() cannot do. A status other than 207 gives an empty
    // ETag and no failure, because the write before it has already been accepted.
    const DavReply reply = sendForMultistatus(client_, "PROPFIND", urlOf(href),
                                              propfindBody({QStringLiteral("getetag")}, {}), "0", answer);
    if (reply.status != 207)
        return {};
    for (const DavResource &resource : answer.responses)
        if (memberOf(resource.href) == href && resource.status >= 200 && resource.status < 300)
            return resource.etag;
    return {};
}
