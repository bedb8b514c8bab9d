// xCard files through the reader, which hands the XML reader the file's bytes: the text is UTF-8
// whatever the declaration names, and a fault names its line, counted in line feeds over
// characters of every length.
#include "contacts/input_error.h"
#include "contacts/xcard_reader.h"
#include "tests/contacts/contact_fixtures.h"

#include <gtest/gtest.h>

namespace {

using Entries = std::vector<EntryValues>;

QByteArray xcard(const QByteArray &declaration, const QByteArray &cards)
{
    return "<?xml version=\"1.0\"" + declaration + "?>\r\n<vcards xmlns=\"urn:ietf:params:xml:ns:vcard-4.0\">" + cards
           + "</vcards>\n";
}

TEST(XcardReaderTest, TheTextIsUtf8WhateverTheDeclarationSays)
{
    const struct {
        const char *what;
        QByteArray file;
        Entries expected;
    } cases[] = {
        {"declared UTF-8",
         xcard(" encoding=\"UTF-8\"", "<vcard><fn><text>Zo\xC3\xAB \xF0\x9F\x98\x80</text></fn></vcard>"),
         {texts("Zoë 😀")}},
        {"declared ISO-8859-1",
         xcard(" encoding=\"ISO-8859-1\"", "<vcard><fn><text>Zo\xC3\xAB</text></fn></vcard>"),
         {texts("Zoë")}},
        {"declared UTF-16",
         xcard(" encoding=\"UTF-16\"", "<vcard><fn><text>Zo\xC3\xAB</text></fn></vcard>"),
         {texts("Zoë")}},
        {"a byte that is not UTF-8", xcard("", "<vcard><fn><text>Zo\xFF</text></fn></vcard>"), {texts("Zo\uFFFD")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ContactsRead read;
        ASSERT_NO_THROW(read = readXcardFile(c.file, {}));
        EXPECT_EQ(read.entries, c.expected);
    }
}

TEST(XcardReaderTest, AFaultNamesItsLine)
{
    // Characters of two, three and four bytes, many of them, so that bytes taken for characters
    // would move the fault by more than its line.
    const QByteArray wide = QByteArray("\xF0\x9F\x98\x80\xC3\xA9\xE4\xB8\xAD").repeated(20);
    const QByteArray cards = "\n<vcard><fn><text>" + wide + "\r\n" + wide
                             + "</text></fn></vcard>\r"
                               "<vcard><fn><text>x</text></fn></vcard>\n\n<vcard><fn><texty>x</texty></fn></vcard>";
    for (const QByteArray &file : {xcard("", cards), "\xEF\xBB\xBF" + xcard("", cards),
                                   xcard("", QByteArray(cards).replace("<text>x<", "<text>\xFF<"))}) {
        SCOPED_TRACE(file.toPercentEncoding("<>/=\" ").toStdString());
        try {
            (void)readXcardFile(file, {});
            ADD_FAILURE() << "taken";
        } catch (const InputError &error) {
            EXPECT_EQ(error.line(), 6);
            EXPECT_EQ(error.reason(), QStringLiteral("<texty> is no value of <fn>"));
        }
        const ContactsRead read = readXcardFile(file, {{}, true});
        ASSERT_EQ(read.report.skipped.size(), 1U);
        EXPECT_EQ(read.report.skipped[0].line, 6);
        EXPECT_EQ(read.entries.size(), 2U);
    }
}

} // namespace
