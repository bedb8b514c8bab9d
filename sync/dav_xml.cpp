/*
 * Reads WebDAV multistatus answers piece by piece and writes the XML bodies of the sync's
 * requests. On the reading side feed() adds bytes and read() takes every token that is complete;
 * start() and end() keep the path of open elements and store text according to its place.
 * Properties gather in propstat_, move to current_ when their propstat closes with a 2xx status,
 * and reach result_ when the response closes. finish() comes last, checks that the document is
 * complete and moves the result out, so it is called once. The request bodies all go through
 * written(), which sets up the namespaces.
 */
#include "sync/dav_xml.h"

#include "base/failure.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <functional>

namespace {

// Elements are matched by namespace and local name, never by prefix, so it makes no difference
// which prefixes the server chooses.
const QString kDav = QStringLiteral("DAV:");
const QString kCardDav = QStringLiteral("urn:ietf:params:xml:ns:carddav");

// XML reads every line end as LF; a vCard's are CRLF, as the server keeps them.
QByteArray cardLineEnds(const QByteArray &text)
{
    QByteArray card;
    // Leaves room for one added CR per 32 bytes; a card with shorter lines only makes the array
    // grow.
    card.reserve(text.size() + text.size() / 32);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A CR can survive the XML reading as a character reference, so an LF that already follows
        // one is left alone: "a", LF, "b" gains a CR, while "a", CR, LF, "b" stays as it is.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            card += '\r';
        card += text[i];
    }
    return card;
}

// The cost in memory of a kept string, about: its characters and a header.
qint64 costOf(const QString &text)
{
    // Two bytes per UTF-16 unit plus 32: a string of 10 characters counts as 52.
    return 2 * text.size() + 32;
}

qint64 costOf(const DavResource &resource)
{
    qint64 cost = qint64{sizeof(DavResource)} + 64 + costOf(resource.href) + costOf(resource.etag)
                  + resource.addressData.size() + 32 + costOf(resource.displayName) + costOf(resource.syncToken);
    for (const QString &href : resource.principal + resource.homeSet)
        cost += costOf(href) + 8;
    return cost;
}

} // namespace

// The multistatus reader keeps the path of open elements; a property counts only in its place,
// so an href inside an unrelated property never passes for the response's own. Text is kept
// only inside the elements read, so a huge unknown element costs nothing.
class MultistatusReader {
public:
    void feed(QByteArrayView piece)
    {
        // Raised before read(), which copies it to wholeAt_ for each token completed. The piece
        // may end anywhere, even inside a tag.
        fed_ += piece.size();
        xml_.addData(piece.toByteArray());
        read();
    }

    Multistatus finish()
    {
        // read() lets a premature end pass, as more bytes may follow. Here none will, so the same
        // error, or a document without a root, is final.
        read();
        if (xml_.error() == QXmlStreamReader::PrematureEndOfDocumentError || !sawRoot_)
            throw Failure(QStringLiteral("the server's answer is not well-formed XML (it ends before its document "
                                         "does)"));
        return std::move(result_);
    }

    // The XML reader keeps a token until it is whole (a long text, a long name) in its own
    // buffers, raw and decoded, with room to grow: about four times its bytes.
    qint64 heldBytes() const { return held_ + costOf(text_) + addressData_.size() + 4 * (fed_ - wholeAt_); }

private:
    void read()
    {
        // Running out of data ends this loop with a premature end error, from which
        // QXmlStreamReader resumes once addData() brings more.
        while (!xml_.atEnd()) {
            const QXmlStreamReader::TokenType token = xml_.readNext();
            // An invalid token means that the data ran out inside one, so wholeAt_ stays behind.
            // If 500 bytes were read whole and 300 more arrive within a long text, heldBytes()
            // counts 4 * 300 = 1200 for them.
            if (token != QXmlStreamReader::Invalid)
                wholeAt_ = fed_; // what came until now is read, about
            switch (token) {
            case QXmlStreamReader::DTD:
                throw Failure(QStringLiteral("the server's answer declares a document type, which is not read"));
            // The predefined entities, such as the one for an ampersand, arrive as Characters and
            // are not affected.
            case QXmlStreamReader::EntityReference:
                throw Failure(QStringLiteral("the server's answer refers to an entity, which is not read"));
            case QXmlStreamReader::StartElement:
                start();
                break;
            case QXmlStreamReader::EndElement:
                end();
                break;
            case QXmlStreamReader::Characters:
                // One element's text can come in several tokens, so it is appended. A card goes
                // straight to UTF-8, which spares holding it at two bytes per character.
                if (keepText_) {
                    if (inAddressData_)
                        addressData_ += xml_.text().toUtf8();
                    else
                        text_ += xml_.text();
                }
                break;
            default:
                break;
            }
        }
        if (xml_.hasError() && xml_.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            throw Failure(QStringLiteral("the server's answer is not well-formed XML (line %1: %2)")
                              .arg(xml_.lineNumber())
                              .arg(xml_.errorString()));
    }

    struct Name {
        QString ns;
        QString local;
        bool is(const QString &n, const char *l) const { return ns == n && local == QLatin1String(l); }
    };

    // Depth 0 is the element being handled, 1 its parent. That holds in both callers because
    // start() asks after pushing and end() before popping. For a getetag at
    // multistatus/response/propstat/prop/getetag, in(1) looks at prop and in(2) at propstat. A
    // path that is too short gives false.
    bool in(std::size_t depthFromTop, const QString &ns, const char *local) const
    {
        return path_.size() > depthFromTop && path_[path_.size() - 1 - depthFromTop].is(ns, local);
    }

    // Must name every element whose text end() uses: one handled there but missing here would
    // always come out empty.
    static bool isRead(const Name &name)
    {
        if (name.ns == kCardDav)
            return name.local == u"address-data";
        return name.ns == kDav
               && (name.local == u"href" || name.local == u"status" || name.local == u"getetag"
                   || name.local == u"displayname" || name.local == u"sync-token");
    }

    void start()
    {
        Name name{xml_.namespaceUri().toString(), xml_.name().toString()};
        // The path is empty only at the root, so an HTML page that is well-formed XML is refused
        // here.
        if (path_.empty()) {
            if (!name.is(kDav, "multistatus"))
                throw Failure(QStringLiteral("the server's answer is not a WebDAV multistatus"));
            sawRoot_ = true;
        }
        // Tested before the push, so 65 elements may be open and the 66th throws.
        if (path_.size() > 64)
            throw Failure(QStringLiteral("the server's answer nests elements too deeply"));
        // A child's start clears the text and its end switches keeping off, so only elements
        // without children yield text.
        keepText_ = isRead(name);
        inAddressData_ = name.is(kCardDav, "address-data");
        path_.push_back(name);
        text_.clear();
        addressData_.clear();
        if (name.is(kDav, "response")) {
            current_ = DavResource{};
            propstat_ = {};
        } else if (name.is(kDav, "propstat")) {
            propstat_ = {};
            // Back to 0, so a propstat without a readable status does not inherit the previous
            // one's and its properties are dropped.
            propstatStatus_ = 0;
        } else if (in(1, kDav, "resourcetype") && in(3, kDav, "propstat")) {
            // These two carry their meaning by being there, without text, so they are noted at the
            // start tag.
            if (name.is(kDav, "collection"))
                propstat_.collection = true;
            if (name.is(kCardDav, "addressbook"))
                propstat_.addressBook = true;
        }
    }

    void end()
    {
        const Name name = path_.back();
        const QString text = text_.trimmed();
        if (name.is(kDav, "href")) {
            // The same element name has three meanings, told apart by the parent: the response's
            // own address, the user's principal or an address book home. The last two may occur
            // more than once and are kept as lists.
            if (in(1, kDav, "response"))
                current_.href = text;
            else if (in(1, kDav, "current-user-principal") && in(3, kDav, "propstat"))
                propstat_.principal.append(text);
            else if (in(1, kCardDav, "addressbook-home-set") && in(3, kDav, "propstat"))
                propstat_.homeSet.append(text);
        } else if (name.is(kDav, "status")) {
            if (in(1, kDav, "propstat"))
                propstatStatus_ = statusOfLine(text);
            else if (in(1, kDav, "response"))
                current_.status = statusOfLine(text);
        } else if (in(2, kDav, "propstat") && in(1, kDav, "prop")) {
            if (name.is(kDav, "getetag"))
                propstat_.etag = text;
            else if (name.is(kDav, "displayname"))
                propstat_.displayName = text;
            else if (name.is(kDav, "sync-token"))
                propstat_.syncToken = text;
            else if (name.is(kCardDav, "address-data"))
                propstat_.addressData = cardLineEnds(addressData_);
        } else if (name.is(kDav, "propstat")) {
            // Properties under a propstat other than 200 are ones the server does not have.
            if (propstatStatus_ >= 200 && propstatStatus_ < 300) {
                current_.etag = propstat_.etag;
                current_.addressData = propstat_.addressData;
                current_.collection = current_.collection || propstat_.collection;
                current_.addressBook = current_.addressBook || propstat_.addressBook;
                current_.displayName = propstat_.displayName;
                current_.syncToken = propstat_.syncToken;
                current_.principal = propstat_.principal;
                current_.homeSet = propstat_.homeSet;
                // A status given by the response itself wins over one taken from a propstat.
                if (current_.status == 0)
                    current_.status = propstatStatus_;
            } else if (current_.status == 0 && propstatStatus_ != 0) {
                // Only remembered, since a good propstat may still follow. With a 404 propstat and
                // a 200 one the response ends as 200 in either order; with the 404 alone it ends
                // as 404.
                lastBadPropstat_ = propstatStatus_;
            }
            propstat_ = {};
        } else if (name.is(kDav, "response")) {
            if (current_.status == 0)
                current_.status = lastBadPropstat_;
            // Cleared so that the next response does not take over this one's failure.
            lastBadPropstat_ = 0;
            // Counted before the move, which empties the strings being measured.
            held_ += costOf(current_);
            result_.responses.push_back(std::move(current_));
            current_ = DavResource{};
        } else if (name.is(kDav, "sync-token") && path_.size() == 2) {
            // A path of two elements means a direct child of the root: the token for the whole
            // listing, unlike a sync-token property inside a prop. hasSyncToken tells an empty
            // token from a missing one.
            result_.syncToken = text;
            result_.hasSyncToken = true;
        }
        // Popped only now, because the in() tests above count from this element.
        path_.pop_back();
        text_.clear();
        addressData_.clear();
        // Keeps the blanks between elements from being collected as text.
        keepText_ = false;
        inAddressData_ = false;
    }

    QXmlStreamReader xml_;
    std::vector<Name> path_;
    QString text_;
    QByteArray addressData_; // the card being read, as UTF-8 straight away
    bool keepText_ = false;
    bool inAddressData_ = false;
    DavResource current_;
    // Properties of the open propstat, held apart until its status is known, as that may come
    // after them.
    DavResource propstat_;
    int propstatStatus_ = 0;
    int lastBadPropstat_ = 0;
    bool sawRoot_ = false;
    // Cost of the responses already in result_; the one being read is added when it closes.
    qint64 held_ = 0;
    qint64 fed_ = 0;     // bytes given to the XML reader
    qint64 wholeAt_ = 0; // of which those before the token being read
    Multistatus result_;
};

namespace {

QByteArray written(const std::function<void(QXmlStreamWriter &)> &body)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    // Declared before any element is open, so both prefixes land on the root element that the
    // callback writes and hold for everything in it.
    xml.writeNamespace(kDav, QStringLiteral("d"));
    xml.writeNamespace(kCardDav, QStringLiteral("c"));
    body(xml);
    xml.writeEndDocument();
    return out;
}

} // namespace

MultistatusStream::MultistatusStream()
    : reader_(std::make_unique<MultistatusReader>())
{
}

// Defaulted here and not in the class, because unique_ptr needs the complete MultistatusReader to
// delete it.
MultistatusStream::~MultistatusStream() = default;

void MultistatusStream::feed(QByteArrayView piece)
{
    reader_->feed(piece);
}

Multistatus MultistatusStream::finish()
{
    return reader_->finish();
}

qint64 MultistatusStream::heldBytes() const
{
    return reader_->heldBytes();
}

Multistatus parseMultistatus(const QByteArray &xml)
{
    MultistatusStream stream;
    stream.feed(xml);
    return stream.finish();
}

int statusOfLine(QStringView line)
{
    const auto parts = line.split(u' ', Qt::SkipEmptyParts);
    // "HTTP/1.1 200 OK" splits into three parts and gives 200. A line with one part, a word in
    // place of the number or a code outside 100 to 599 gives 0, which the reader treats as no
    // status.
    if (parts.size() < 2)
        return 0;
    bool ok = false;
    const int code = parts[1].toInt(&ok);
    return ok && code >= 100 && code <= 599 ? code : 0;
}

QByteArray propfindBody(const QStringList &davProps, const QStringList &cardDavProps)
{
    // The two lists differ only in the namespace their names are written in; a name put in the
    // wrong list asks for a different property.
    return written([&](QXmlStreamWriter &xml) {
        xml.writeStartElement(kDav, QStringLiteral("propfind"));
        xml.writeStartElement(kDav, QStringLiteral("prop"));
        for (const QString &prop : davProps)
            xml.writeEmptyElement(kDav, prop);
        for (const QString &prop : cardDavProps)
            xml.writeEmptyElement(kCardDav, prop);
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

QByteArray syncCollectionBody(const QString &syncToken)
{
    return written([&](QXmlStreamWriter &xml) {
        xml.writeStartElement(kDav, QStringLiteral("sync-collection"));
        xml.writeTextElement(kDav, QStringLiteral("sync-token"), syncToken);
        // Level 1 limits the listing to the collection's direct members.
        xml.writeTextElement(kDav, QStringLiteral("sync-level"), QStringLiteral("1"));
        xml.writeStartElement(kDav, QStringLiteral("prop"));
        // Only ETags are asked for, so the answer tells which cards changed but not what they
        // hold; multigetBody() asks for the cards themselves.
        xml.writeEmptyElement(kDav, QStringLiteral("getetag"));
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

QByteArray multigetBody(const QStringList &hrefs)
{
    return written([&](QXmlStreamWriter &xml) {
        xml.writeStartElement(kCardDav, QStringLiteral("addressbook-multiget"));
        xml.writeStartElement(kDav, QStringLiteral("prop"));
        xml.writeEmptyElement(kDav, QStringLiteral("getetag"));
        xml.writeEmptyElement(kCardDav, QStringLiteral("address-data"));
        xml.writeEndElement();
        for (const QString &href : hrefs)
            xml.writeTextElement(kDav, QStringLiteral("href"), href);
        xml.writeEndElement();
    });
}

QByteArray queryAllBody()
{
    return written([&](QXmlStreamWriter &xml) {
        xml.writeStartElement(kCardDav, QStringLiteral("addressbook-query"));
        xml.writeStartElement(kDav, QStringLiteral("prop"));
        xml.writeEmptyElement(kDav, QStringLiteral("getetag"));
        xml.writeEmptyElement(kCardDav, QStringLiteral("address-data"));
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

QByteArray mkcolAddressBookBody()
{
    return written([&](QXmlStreamWriter &xml) {
        xml.writeStartElement(kDav, QStringLiteral("mkcol"));
        xml.writeStartElement(kDav, QStringLiteral("set"));
        xml.writeStartElement(kDav, QStringLiteral("prop"));
        // Both types are needed: collection alone would make an ordinary folder. They are the same
        // two that start() looks for when reading a resourcetype.
        xml.writeStartElement(kDav, QStringLiteral("resourcetype"));
        xml.writeEmptyElement(kDav, QStringLiteral("collection"));
        xml.writeEmptyElement(kCardDav, QStringLiteral("addressbook"));
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEndElement();
    });
}
