// Reading a WebDAV multistatus answer (RFC 4918 section 13) as untrusted input, and writing
// the few request bodies the sync sends. The reader takes only what the sync asks for: per
// response its href, the status of the response or of the propstat that carried the
// properties, the ETag, the card, the resource type and the hrefs of the principal and the
// address book home. A document with a DTD, an entity reference or broken XML is refused whole.
// It reads as the bytes arrive, and what it holds grows only with what it keeps.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <memory>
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

class MultistatusReader;

// A multistatus read a piece at a time: feed() each piece as it arrives, finish() at its end.
// Both throw Failure naming what is wrong with the document.
class MultistatusStream {
public:
    MultistatusStream();
    ~MultistatusStream();
    MultistatusStream(const MultistatusStream &) = delete;
    MultistatusStream &operator=(const MultistatusStream &) = delete;

    void feed(QByteArrayView piece);
    Multistatus finish();
    // About how many bytes of memory what was kept so far takes (the responses and the text
    // being read), so that a caller can bound it.
    qint64 heldBytes() const;

private:
    std::unique_ptr<MultistatusReader> reader_;
};

// A whole document at once. Throws Failure naming what is wrong with it.
Multistatus parseMultistatus(const QByteArray &xml);

// The status code of a status line ("HTTP/1.1 404 Not Found" gives 404), 0 when it has none.
int statusOfLine(QStringView line);

// Request bodies.
QByteArray propfindBody(const QStringList &davProps, const QStringList &cardDavProps);
QByteArray syncCollectionBody(const QString &syncToken);
QByteArray multigetBody(const QStringList &hrefs);
QByteArray queryAllBody();
QByteArray mkcolAddressBookBody();
