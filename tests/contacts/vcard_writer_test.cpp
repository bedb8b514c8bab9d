// Writing vCard 4.0: the exact lines of an entry, what is left out for Null and the empty text,
// escapes, and folding at 75 octets that never splits a character.
#include "base/failure.h"
#include "contacts/card_fields.h"
#include "contacts/vcard_reader.h"
#include "contacts/vcard_writer.h"
#include "tests/contacts/contact_fixtures.h"

#include <QList>
#include <QStringDecoder>

#include <gtest/gtest.h>

namespace {

QByteArray written(const EntryValues &entry)
{
    QByteArray out;
    appendVcard(out, entry);
    return out;
}

struct WriteCase {
    const char *name;
    EntryValues entry;
    QByteArray expected;
};

TEST(VcardWriterTest, EntriesBecomeTheseLines)
{
    const WriteCase cases[] = {
        {"every field", texts("Ann", "Lee", "1 Main St", "Springfield", "IL"),
         "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann Lee\r\nN:Lee;Ann;;;\r\nADR:;;1 Main "
         "St;Springfield;IL;;\r\nEND:VCARD\r\n"},
        {"Null and empty fields left out",
         {QStringLiteral("Ann"), std::nullopt, QString(), std::nullopt, QStringLiteral("IL")},
         "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\r\nN:;Ann;;;\r\nADR:;;;;IL;;\r\nEND:VCARD\r\n"},
        {"no name and no address",
         {std::nullopt, QString(), std::nullopt, QString(), std::nullopt},
         "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:\r\nEND:VCARD\r\n"},
        {"escapes", texts("a,b", "c;d", "e\\f", "g\nh", "i\r\nj\rk"),
         "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:a\\,b c\\;d\r\nN:c\\;d;a\\,b;;;\r\nADR:;;e\\\\f;g\\nh;i\\nj\\nk;;\r\n"
         "END:VCARD\r\n"},
    };
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(written(c.entry), c.expected);
    }
}

TEST(VcardWriterTest, LongLinesFoldAt75OctetsWithoutSplittingACharacter)
{
    // One-, two-, three- and four-byte characters, so cuts fall at every offset inside one.
    const QString pieces[] = {QStringLiteral("a"), QStringLiteral("é"), QStringLiteral("東"),
                              QString::fromUtf8("\xF0\x9F\x98\x80")};
    for (const QString &piece : pieces) {
        for (int n = 60; n < 90; ++n) {
            SCOPED_TRACE(QStringLiteral("%1 x %2").arg(n).arg(piece).toStdString());
            const QString value = QStringLiteral("x").repeated(n % 4) + piece.repeated(n);
            const QByteArray out = written(texts("", "", value.toUtf8().constData()));
            for (const QByteArray &line : out.split('\n')) {
                if (line.isEmpty())
                    continue;
                ASSERT_TRUE(line.endsWith('\r'));
                EXPECT_LE(line.size() - 1, kVcardFoldOctets);
                // Stateless, so that a sequence cut at the end of the line is an error too; the
                // decoded text is taken, since decoding happens only when it is.
                QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                const QString decoded = decoder.decode(line);
                EXPECT_FALSE(decoder.hasError()) << "a character split at a fold: " << decoded.toStdString();
            }
            ASSERT_EQ(readVcards(out), std::vector<EntryValues>{texts("", "", value.toUtf8().constData())});
        }
    }
}

TEST(VcardWriterTest, ShortAndLongCardsAreTheCardsOwnText)
{
    // The writer makes a card whose values are short (1,024 bytes together at most) in one
    // buffer, any other line by line; both give what the card itself writes.
    const QString escapes = QStringLiteral("\\,;\n");
    const struct {
        const char *name;
        EntryValues entry;
    } cases[] = {
        {"short", texts("Ann", "Lee", "1 Main St", "Oslo", "N-1")},
        {"a line of 75 octets", texts("Ann", QByteArray(68, 'x').constData())},
        {"a line of 76 octets", texts("Ann", QByteArray(69, 'x').constData())},
        {"the short limit, every byte escaped",
         {escapes.repeated(128), escapes.repeated(128), std::nullopt, QString(), std::nullopt}},
        {"one byte past it",
         {escapes.repeated(128), escapes.repeated(128) + u'x', std::nullopt, QString(), std::nullopt}},
        {"the limit spread over every field",
         {escapes.repeated(52), escapes.repeated(52), escapes.repeated(52), escapes.repeated(52),
          escapes.repeated(48)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray expected;
        cardOfEntry(c.entry).appendTo(expected);
        EXPECT_EQ(written(c.entry), expected);
    }
}

TEST(VcardWriterTest, AControlCharacterIsRefusedNamingTheField)
{
    try {
        written(texts("Ann", "Lee", "a\x01z"));
        ADD_FAILURE() << "written";
    } catch (const Failure &failure) {
        EXPECT_TRUE(failure.message().contains(QStringLiteral("Address"))) << failure.message().toStdString();
        EXPECT_TRUE(failure.message().contains(QStringLiteral("U+0001")));
    }
}

} // namespace
