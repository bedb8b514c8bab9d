/*
 * Walks from a URL to the address books behind it, one PROPFIND per step, and stops early when the
 * URL is itself a book. Each step takes its hrefs from the answer before it and resolves them
 * against the URL that answered, so redirects to another path or host are followed. A step that
 * finds nothing leaves its list empty, and that emptiness decides whether the next place is tried
 * or a Failure is thrown.
 */
#include "sync/carddav_discovery.h"

#include "base/failure.h"
#include "sync/carddav_collection.h"
#include "sync/dav_xml.h"

namespace {

const QStringList kAskedDav{QStringLiteral("resourcetype"), QStringLiteral("displayname"),
                            QStringLiteral("current-user-principal")};
// Kept apart from the list above because this property belongs to the CardDAV namespace and
// propfindBody() takes the two groups separately.
const QStringList kAskedCardDav{QStringLiteral("addressbook-home-set")};

struct Asked {
    // Hrefs in `resources` are to be resolved against this, not against the URL first asked.
    QUrl url; // after redirects
    std::vector<DavResource> resources;
    int status = 0;
};

// A PROPFIND. Statuses that say "nothing here" (404, 405, 501) come back for the caller to
// look elsewhere; any other refusal fails, saying the status.
Asked ask(DavClient &client, const QUrl &url, const char *depth)
{
    Multistatus answer;
    const DavReply reply =
        sendForMultistatus(client, "PROPFIND", url, propfindBody(kAskedDav, kAskedCardDav), depth, answer);
    if (reply.status == 401)
        throw Failure(
            QStringLiteral("the server at %1 refused the user name or password (401)").arg(quoted(shownUrl(url))));
    const bool notHere = reply.status == 404 || reply.status == 405 || reply.status == 501;
    if (reply.status != 207 && !notHere)
        throw Failure(QStringLiteral("the server at %1 refused to say what it holds there (it answered %2)")
                          .arg(quoted(shownUrl(url)), shownStatus(reply)));
    // For a "nothing here" status the list is empty, as `answer` was never filled, so callers can
    // loop over it without testing the status.
    return {reply.url, std::move(answer.responses), reply.status};
}

QUrl resolved(const QUrl &base, const QString &href)
{
    return base.resolved(QUrl(href, QUrl::TolerantMode));
}

bool samePath(const QUrl &a, const QUrl &b)
{
    // Compared decoded and with a closing slash, so "/dav/a%20b" and "/dav/a b/" are the same
    // path.
    QString pa = a.path(QUrl::FullyDecoded);
    QString pb = b.path(QUrl::FullyDecoded);
    if (!pa.endsWith(u'/'))
        pa += u'/';
    if (!pb.endsWith(u'/'))
        pb += u'/';
    return pa == pb;
}

AddressBookFound found(const QUrl &url, const DavResource &resource)
{
    QString name = resource.displayName;
    if (name.isEmpty()) {
        // Without a display name, "/dav/work/" is called "work"; a path with no parts is used as
        // it stands.
        const QStringList parts = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
        name = parts.isEmpty() ? url.path() : parts.last();
    }
    return {url, name};
}

} // namespace

std::vector<AddressBookFound> findAddressBooks(DavClient &client, const QUrl &start)
{
    // The URL itself, or its principal.
    Asked first = ask(client, start, "0");
    QStringList principal;
    QStringList homes;
    for (const DavResource &resource : first.resources) {
        if (resource.addressBook)
            return {found(first.url, resource)};
        principal += resource.principal;
        homes += resource.homeSet;
    }
    // `base` must stay the URL whose answer gave the hrefs still to be resolved; it moves on
    // together with `principal` and `homes`.
    QUrl base = first.url;
    if (principal.isEmpty() && homes.isEmpty()) {
        QUrl known = start;
        known.setPath(QStringLiteral("/.well-known/carddav"));
        const Asked wellKnown = ask(client, known, "0");
        base = wellKnown.url;
        for (const DavResource &resource : wellKnown.resources)
            principal += resource.principal;
        if (principal.isEmpty())
            throw Failure(QStringLiteral("%1 is neither an address book nor a CardDAV server that names one")
                              .arg(quoted(shownUrl(start))));
    }
    // A home named in the first answer makes the principal's request needless. Otherwise only the
    // first principal is asked.
    if (homes.isEmpty()) {
        const QUrl principalUrl = resolved(base, principal.first());
        const Asked asked = ask(client, principalUrl, "0");
        base = asked.url;
        for (const DavResource &resource : asked.resources)
            homes += resource.homeSet;
        if (homes.isEmpty())
            throw Failure(
                QStringLiteral("the server at %1 names no home for address books").arg(quoted(shownUrl(start))));
    }
    std::vector<AddressBookFound> books;
    for (const QString &home : homes) {
        const QUrl homeUrl = resolved(base, home);
        // Depth 1 lists what lies directly in the home. A home answering 404 adds no books, so the
        // result can be empty without a failure.
        const Asked listed = ask(client, homeUrl, "1");
        for (const DavResource &resource : listed.resources)
            if (resource.addressBook) {
                const QUrl url = resolved(listed.url, resource.href);
                // Several homes can list the same book; it is kept once, under the name met first.
                if (!std::any_of(books.begin(), books.end(), [&](const auto &b) { return samePath(b.url, url); }))
                    books.push_back(found(url, resource));
            }
    }
    return books;
}
