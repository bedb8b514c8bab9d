// The multistatus reader on what servers send, and on what they should not: documents with a
// DTD or an entity, broken XML and properties outside their place.
#include "base/failure.h"
#include "sync/dav_xml.h"

#include <gtest/gtest.h>

namespace {

TEST(DavXml, ReadsMembersWhateverTheServerWritesThem)
{
    // Four responses: the collection, a card, a removed card and one whose sole propstat is a 404.
    // The card has a second propstat with 404 for a property it lacks, which must not spoil the
    // 200 of the first. In its address data one line end is written as an escaped CR and the
    // others as a bare LF, which is how XML parsers deliver literal line ends.
    const QByteArray xml = R"(<?xml version="1.0"?>
<D:multistatus xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:carddav">
  <D:response><D:href>/ann/contacts/</D:href>
    <D:propstat><D:prop><D:getetag>"coll"</D:getetag></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>
  </D:response>
  <D:response><D:href>/ann/contacts/J%C3%B6rg%20K.vcf</D:href>
    <D:propstat><D:prop><D:getetag>"e1"</D:getetag><C:address-data>BEGIN:VCARD&#13;
VERSION:3.0
END:VCARD
</C:address-data></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>
    <D:propstat><D:prop><D:displayname/></D:prop><D:status>HTTP/1.1 404 Not Found</D:status></D:propstat>
  </D:response>
  <D:response><D:href>http://h/ann/contacts/gone.vcf</D:href><D:status>HTTP/1.1 404 Not Found</D:status></D:response>
  <D:response><D:href>/ann/contacts/only-404.vcf</D:href>
    <D:propstat><D:prop><D:getetag/></D:prop><D:status>HTTP/1.1 404 Not Found</D:status></D:propstat>
  </D:response>
  <D:sync-token>0</D:sync-token>
</D:multistatus>)";
    const Multistatus read = parseMultistatus(xml);
    // Fatal, because the checks below index into the list.
    ASSERT_EQ(read.responses.size(), 4u);
    // The collection's own entry is kept here; leaving it out is up to the caller.
    EXPECT_EQ(read.responses[0].etag, QStringLiteral("\"coll\""));
    // The href stays percent-encoded, exactly as sent.
    EXPECT_EQ(read.responses[1].href, QStringLiteral("/ann/contacts/J%C3%B6rg%20K.vcf"));
    EXPECT_EQ(read.responses[1].status, 200);
    EXPECT_EQ(read.responses[1].etag, QStringLiteral("\"e1\""));
    // Line ends come back as the card's CRLF, whether the server escaped the CR or not.
    EXPECT_EQ(read.responses[1].addressData, QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nEND:VCARD\r\n"));
    EXPECT_EQ(read.responses[2].status, 404);
    // The response has no status of its own, so that of its propstat counts, and the empty getetag
    // gives no ETag.
    EXPECT_EQ(read.responses[3].status, 404);
    EXPECT_TRUE(read.responses[3].etag.isEmpty());
    // Presence is told apart from the value: here the token is there and its text is "0".
    EXPECT_TRUE(read.hasSyncToken);
    EXPECT_EQ(read.syncToken, QStringLiteral("0"));
}

TEST(DavXml, ReadsDiscoveryPropertiesOnlyInTheirPlace)
{
    // DAV: is the default namespace here, so names must be matched by namespace and not by prefix.
    // The element href appears in four roles: the response's own, the principal's, the home set's
    // and one inside an unknown property.
    const QByteArray xml = R"(<multistatus xmlns="DAV:" xmlns:c="urn:ietf:params:xml:ns:carddav">
  <response><href>/</href><propstat><prop>
    <current-user-principal><href>/ann/</href></current-user-principal>
    <c:addressbook-home-set><href>/ann/</href><href>/shared/</href></c:addressbook-home-set>
    <resourcetype><collection/><c:addressbook/></resourcetype>
    <displayname>Phone</displayname>
    <x:other xmlns:x="urn:x"><href>/not-a-principal/</href></x:other>
  </prop><status>HTTP/1.1 200 OK</status></propstat></response>
</multistatus>)";
    const DavResource resource = parseMultistatus(xml).responses.at(0);
    EXPECT_EQ(resource.href, QStringLiteral("/"));
    // Exactly one entry: /not-a-principal/ sits in a foreign property and must not be picked up.
    EXPECT_EQ(resource.principal, QStringList{"/ann/"});
    // A home set may name several folders, and their order is kept.
    EXPECT_EQ(resource.homeSet, (QStringList{"/ann/", "/shared/"}));
    EXPECT_TRUE(resource.collection);
    EXPECT_TRUE(resource.addressBook);
    EXPECT_EQ(resource.displayName, QStringLiteral("Phone"));
}

TEST(DavXml, RefusesWhatIsNotAPlainMultistatus)
{
    // The phrase shows which check refused the document. The external entity has to be stopped at
    // the DOCTYPE, before its file could be opened. The page with an html root is well-formed, so
    // it is refused for its root element. The deep case opens 100 elements and closes none of
    // them, so the depth check has to strike before the parser reaches the mismatched end tag.
    const struct {
        const char *name;
        QByteArray xml;
        const char *says;
    } cases[] = {
        {"a DTD with an external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<multistatus xmlns=\"DAV:\"><response><href>&x;</href></response></multistatus>",
         "document type"},
        {"an undeclared entity", "<multistatus xmlns=\"DAV:\"><response><href>&x;</href></response></multistatus>",
         "not well-formed"},
        {"broken XML", "<multistatus xmlns=\"DAV:\"><response><href>/a</response>", "not well-formed"},
        {"cut short", "<multistatus xmlns=\"DAV:\"><response><href>/a</href>", "not well-formed"},
        {"another root", "<html><body>Welcome</body></html>", "not a WebDAV multistatus"},
        {"nothing", "", "not well-formed"},
        {"nested too deeply",
         "<multistatus xmlns=\"DAV:\">" + QByteArray(100, 'x').replace("x", "<a>") + "</multistatus>", "too deeply"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parseMultistatus(c.xml);
            // Reached when the parser accepts the document; the failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "read without a complaint";
        } catch (const Failure &failure) {
            EXPECT_TRUE(failure.message().contains(QLatin1String(c.says))) << failure.message().toStdString();
        }
    }
}

TEST(DavXml, StatusLines)
{
    // The code is the second word of the line; blanks around the line do not matter.
    EXPECT_EQ(statusOfLine(u"HTTP/1.1 404 Not Found"), 404);
    EXPECT_EQ(statusOfLine(u"  HTTP/1.1 507 Insufficient Storage "), 507);
    // Zero stands for no usable code: none given, not a number, or, as with 99999, out of range.
    EXPECT_EQ(statusOfLine(u"HTTP/1.1"), 0);
    EXPECT_EQ(statusOfLine(u"HTTP/1.1 abc"), 0);
    EXPECT_EQ(statusOfLine(u"HTTP/1.1 99999"), 0);
}

} // namespace
