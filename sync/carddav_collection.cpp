#include "sync/carddav_collection.h"

#include "base/failure.h"
#include "sync/dav_xml.h"

#include <QUuid>

CardDavCollection::CardDavCollection(DavClient &client, QUrl collection)
    : client_(client)
    , url_(std::move(collection))
{
    QString path = url_.path(QUrl::FullyDecoded);
    if (!path.endsWith(u'/'))
        path += u'/';
    url_.setPath(path, QUrl::DecodedMode);
    path_ = path;
}

QUrl CardDavCollection::urlOf(const QString &href) const
{
    QUrl url = url_;
    url.setPath(href, QUrl::DecodedMode);
    return url;
}

DavReply sendForMultistatus(DavClient &client, const QByteArray &verb, const QUrl &url, const QByteArray &body,
                            const char *depth, Multistatus &answer)
{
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
    const QUrl resolved = url_.resolved(QUrl(href, QUrl::TolerantMode));
    const QString path = resolved.path(QUrl::FullyDecoded);
    return sameServer(resolved, url_) && (path == path_ || path + u'/' == path_);
}

QString CardDavCollection::memberOf(const QString &href)
{
    if (isCollection(href))
        return {};
    const QUrl resolved = url_.resolved(QUrl(href, QUrl::TolerantMode));
    QString path = resolved.path(QUrl::FullyDecoded);
    if (!sameServer(resolved, url_) || !path.startsWith(path_)) {
        if (!skipped_.contains(href)) {
            ++skippedCount_;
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
    listing.complete = token.isEmpty();
    QString asked = token;
    // A large collection answers a part at a time: 507 on the collection itself, with a token
    // to go on from. Each round must move the token on, or the server is going in circles.
    for (int round = 0;; ++round) {
        Multistatus answer;
        const DavReply reply = ask("REPORT", syncCollectionBody(asked), "0", answer);
        if (reply.status == 403 || reply.status == 409) {
            if (asked.isEmpty())
                return listEtags();
            // The token is no longer valid: start over with a whole listing.
            return changesSince(QString(), true);
        }
        if (reply.status == 400 || reply.status == 404 || reply.status == 405 || reply.status == 501)
            return listEtags();
        if (reply.status == 401)
            refuse("asking what changed", reply);
        if (reply.status != 207)
            refuse("asking what changed", reply);
        bool truncated = false;
        for (const DavResource &resource : answer.responses) {
            if (isCollection(resource.href)) {
                truncated = truncated || resource.status == 507;
                continue;
            }
            const QString member = memberOf(resource.href);
            if (member.isEmpty())
                continue;
            if (resource.status == 404) {
                listing.present.erase(member);
                listing.removed.append(member);
            } else if (resource.status >= 200 && resource.status < 300) {
                listing.removed.removeAll(member);
                listing.present[member] = resource.etag;
            }
        }
        if (!answer.hasSyncToken)
            throw Failure(
                QStringLiteral("the server at %1 answered the sync without a sync token").arg(quoted(shownUrl(url_))));
        listing.syncToken = answer.syncToken;
        if (!truncated)
            return listing;
        if (answer.syncToken == asked || round > 10000)
            throw Failure(QStringLiteral("the server at %1 sends the same part of its changes again and again")
                              .arg(quoted(shownUrl(url_))));
        asked = answer.syncToken;
    }
}

std::optional<RemoteListing> CardDavCollection::everything(std::vector<RemoteCard> &cards)
{
    Multistatus tokenAnswer;
    const DavReply tokenReply = ask("PROPFIND", propfindBody({QStringLiteral("sync-token")}, {}), "0", tokenAnswer);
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
        if (resource.addressData.isEmpty())
            return std::nullopt;
        listing.present[member] = resource.etag;
        cards.push_back({member, resource.etag, resource.addressData});
    }
    return listing;
}

RemoteListing CardDavCollection::listEtags()
{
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
    for (qsizetype at = 0; at < hrefs.size(); at += batch) {
        QStringList encoded;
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
            if (resource.addressData.isEmpty())
                throw Failure(QStringLiteral("the server at %1 sent %2 without its card")
                                  .arg(quoted(shownUrl(url_)), quoted(member)));
            cards.push_back({member, resource.etag, resource.addressData});
        }
    }
    return cards;
}

WriteOutcome CardDavCollection::put(const QString &href, const QByteArray &card, const QString &etag, QString *newEtag)
{
    std::vector<std::pair<QByteArray, QByteArray>> headers{{"Content-Type", "text/vcard; charset=utf-8"}};
    if (etag.isEmpty())
        headers.emplace_back("If-None-Match", "*");
    else
        headers.emplace_back("If-Match", etag.toUtf8());
    const DavReply reply = client_.send("PUT", urlOf(href), card, headers);
    if (reply.status == 412)
        return WriteOutcome::PreconditionFailed;
    if (reply.status == 404 && !etag.isEmpty())
        return WriteOutcome::Gone;
    if (reply.status < 200 || reply.status >= 300)
        refuse("storing a card", reply);
    // A weak ETag says nothing about these bytes; the next listing brings the real one. A server
    // that answers none (DAViCal, which rewrites what it stores) is asked for it at once: without
    // it the card would pass for changed there at the next sync.
    const QString given = reply.etag.isEmpty() ? etagOf(href) : QString::fromUtf8(reply.etag);
    *newEtag = given.startsWith(u"W/") ? QString() : given;
    return WriteOutcome::Done;
}

QString CardDavCollection::etagOf(const QString &href)
{
    Multistatus answer;
    const DavReply reply = sendForMultistatus(client_, "PROPFIND", urlOf(href),
                                              propfindBody({QStringLiteral("getetag")}, {}), "0", answer);
    if (reply.status != 207)
        return {};
    for (const DavResource &resource : answer.responses)
        if (memberOf(resource.href) == href && resource.status >= 200 && resource.status < 300)
            return resource.etag;
    return {};
}

WriteOutcome CardDavCollection::remove(const QString &href, const QString &etag)
{
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    if (!etag.isEmpty())
        headers.emplace_back("If-Match", etag.toUtf8());
    const DavReply reply = client_.send("DELETE", urlOf(href), {}, headers);
    if (reply.status == 412)
        return WriteOutcome::PreconditionFailed;
    if (reply.status == 404)
        return WriteOutcome::Gone;
    if (reply.status < 200 || reply.status >= 300)
        refuse("deleting a card", reply);
    return WriteOutcome::Done;
}
