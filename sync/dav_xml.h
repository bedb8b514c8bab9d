// Reading a WebDAV multistatus answer (RFC 4918 section 13) as untrusted input, and writing
// the few request bodies the sync sends. The reader takes only what the sync asks for: per
// response its href, the status of the response or of the propstat that carried the
// properties, the ETag, the card, the resource type and the hrefs of the principal and the
// address book home. A document with a DTD, an entity reference or broken XML is refused whole.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

struct DavResource {
    QString href;            // as the server wrote it: percent-encoded or not, a path or a full URL
    int status = 0;          // the response's own status, else the status of the propstat read
    QString etag;            // getetag, quotes included
    QByteArray addressData;  // CardDAV address-data: the card
    bool collection = false; // resourcetype holds collection
    bool addressBook = false;
    QString displayName;
    QString syncToken;     // the sync-token property of a collection
    QStringList principal; // current-user-principal's href
    QStringList homeSet;   // addressbook-home-set's hrefs
};

struct Multistatus {
    std::vector<DavResource> responses;
    QString syncToken;
    bool hasSyncToken = false;
};

// Throws Failure naming what is wrong with the document.
Multistatus parseMultistatus(const QByteArray &xml);

// The status code of a status line ("HTTP/1.1 404 Not Found" gives 404), 0 when it has none.
int statusOfLine(QStringView line);

// Request bodies.
QByteArray propfindBody(const QStringList &davProps, const QStringList &cardDavProps);
QByteArray syncCollectionBody(const QString &syncToken);
QByteArray multigetBody(const QStringList &hrefs);
QByteArray queryAllBody();
QByteArray mkcolAddressBookBody();
