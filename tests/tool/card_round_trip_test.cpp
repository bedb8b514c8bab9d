// A card's way through a book: vCard in, the book, vCard out gives every property and parameter
// back (compared line by line, not through the program's parser); an edit in the window changes
// only the five fields on export; Delete drops the card; copy carries the cards along.
#include "records/book_cards.h"
#include "records/open/record_source.h"
#include "tests/support/book_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/tool/card_transfer.h"
#include "tool/book_transfer.h"

#include <gtest/gtest.h>

namespace {

// Every kind of thing a card holds, written as the book writes vCard 4.0.
const QByteArray kRichCard =
    "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1\r\nFN:José Ñúñez\r\n"
    "N:Ñúñez;José;María,Luis;Dr.;Jr.\r\nNICKNAME:Pepe,El Jefe\r\n"
    "item1.TEL;TYPE=cell,voice;PREF=1;VALUE=uri:tel:+34-600-000-000\r\nitem1.X-ABLABEL:mobile\r\n"
    "EMAIL;TYPE=work:jose@example.es\r\nORG:Ñúñez & Hijos\\, S.L.;Ventas\r\nTITLE:Jefe\r\n"
    "NOTE:Llamar antes\\; siempre\\ndos líneas\\\\fin\r\nBDAY:--0415\r\n"
    "ADR;TYPE=work;LABEL=\"Calle Mayor 1\\nSevilla\";GEO=\"geo:37.38,-5.98\":;Planta 2;Calle Mayor 1;Sevilla;"
    "Andalucía;41001;España\r\nADR;TYPE=home:;;Otra 2;Cádiz;;;\r\n"
    "PHOTO:data:image/"
    "png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYGD4DwABBAEAwS2OUAAAAABJRU5"
    "ErkJggg==\r\nX-CUSTOM;X-PARAM=a,b:valor\r\nRELATED;TYPE=spouse;VALUE=text:Ana\r\n"
    "CATEGORIES:amigos,trabajo\r\nEND:VCARD\r\n";

// Each test gets a fixture of its own, with a temporary folder and one book path in it. Import
// parses vCard bytes and stores the entries and their cards together; the tests then read the book
// back as rows, as stored cards or as an export. Between import and export some tests change the
// book through the window's record source or copy it to a second file. Expected exports are
// compared as unfolded lines, so folding and quotes around parameter values don't count, but the
// order of properties does.
class CardRoundTripTest : public ::testing::Test {
protected:
    QString book() const { return dir.path(QStringLiteral("book.mdb")); }

    // The entries and cards of one read go in together, as each card belongs beside its entry. A
    // book that already holds entries keeps them, which the copy test relies on.
    void import(const QByteArray &file)
    {
        const ReadContacts read = readContacts(file, ContactFormat::VCard);
        importInto(book(), read.entries, read.cards);
    }

    TempDir dir;
};

TEST_F(CardRoundTripTest, VcardThroughTheBookGivesEveryPropertyAndParameterBack)
{
    import(kRichCard);
    // The five fields are put together from the first ADR: "Planta 2" and "Calle Mayor 1" are
    // joined with a comma, "Andalucía" and "41001" with a space. The country and the second
    // address have no field, so only the stored card can give them back.
    EXPECT_EQ(readBook(book()),
              std::vector<Row>{row("José", "Ñúñez", "Planta 2, Calle Mayor 1", "Sevilla", "Andalucía 41001")});
    EXPECT_EQ(unfoldedLines(exportBook(book(), ContactFormat::VCard)), unfoldedLines(kRichCard));
}

// Cards of every length, beyond ASCII or not, one after another: each is stored as it was read,
// beside the entry it came with.
TEST_F(CardRoundTripTest, ManyCardsAreEachStoredAsTheyWereRead)
{
    QByteArray file = kRichCard + kPhoneCard;
    file += "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:A B\r\nN:B;A;;;\r\nTEL:1\r\nEND:VCARD\r\n";
    file += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Zo\xC3\xAB\r\nN:;Zo\xC3\xAB;;;\r\nNOTE:" + QByteArray(90, 'n')
            + "\r\nEND:VCARD\r\n";
    file += "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:C D\r\nN:D;C;;;\r\nEMAIL:c@d\r\nEND:VCARD\r\n";
    const ReadContacts read = readContacts(file, ContactFormat::VCard);
    importInto(book(), read.entries, read.cards);
    const StoredCards stored = readStoredCards(book());
    std::vector<QString> expected;
    // An entry without a card would put an empty string here and fail the comparison, as the
    // stored cards hold nothing for such an entry.
    for (const std::optional<QString> &card : read.cards)
        expected.push_back(card.value_or(QString()));
    std::vector<QString> cards;
    // The ids are dropped but the order counts: the stored cards must come out in the order the
    // file had them.
    for (const auto &[id, card] : stored)
        cards.push_back(card);
    EXPECT_EQ(cards, expected);
    EXPECT_EQ(readBookEntries(book()), read.entries);
}

TEST_F(CardRoundTripTest, APhonesCardComesBackWithItsPhonesMailOrganisationNoteAndPhoto)
{
    import(kPhoneCard);
    // The card came in as vCard 2.1 and goes out as 4.0, so it is compared with its own expected
    // lines and not with the input.
    EXPECT_EQ(unfoldedLines(exportBook(book(), ContactFormat::VCard)), kPhoneCardExported);
}

TEST_F(CardRoundTripTest, AnEditInTheWindowChangesOnlyTheFiveFieldsAndDeleteDropsTheCard)
{
    import(kPhoneCard + "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Bob\r\nX-KEEP:me\r\nEND:VCARD\r\n");
    {
        // The block destroys the record source before the export opens the same book.
        const std::unique_ptr<Recordset> rs = openRecordSource(book());
        rs->moveFirst();
        rs->edit();
        // Fields count from 0: 1 is the last name, 4 the region and postcode in one text.
        rs->setPendingText(1, QStringLiteral("Lee-Smith"));
        rs->setPendingText(4, QStringLiteral("NY 12345"));
        rs->storePending();
        rs->close();
    }
    QList<QByteArray> expected = kPhoneCardExported;
    expected[2] = "N:Lee-Smith;Ann;;;";
    expected[3] = "FN:Ann Lee-Smith";
    expected[9] = "ADR;TYPE=HOME:;Suite 4;1 Main St;Town;NY;12345;Norway";
    // Bob's card has no N, and the export must not add one.
    const QList<QByteArray> bob = {"BEGIN:VCARD", "VERSION:4.0", "FN:Bob", "X-KEEP:me", "END:VCARD"};
    EXPECT_EQ(unfoldedLines(exportBook(book(), ContactFormat::VCard)), expected + bob);

    {
        const std::unique_ptr<Recordset> rs = openRecordSource(book());
        rs->moveFirst();
        rs->deleteCurrent();
        rs->close();
    }
    // Counting the stored cards shows that Ann's went with her entry; the export below shows that
    // the one left is Bob's.
    EXPECT_EQ(readStoredCards(book()).size(), 1U);
    EXPECT_EQ(unfoldedLines(exportBook(book(), ContactFormat::VCard)), bob);
}

TEST_F(CardRoundTripTest, CopyCarriesTheCardsAndAnEntryWithoutOneExportsItsFields)
{
    // This entry is made without a card, so its export has to be built from its fields.
    makeBook(book(), {row("Old", "Entry", "1 Road", "Oslo", "<null>")});
    import(kRichCard + kPhoneCard);
    const QString copy = dir.path(QStringLiteral("copy.mdb"));
    // Three entries: the one made above and the two imported after it.
    EXPECT_EQ(copyBook(book(), copy), 3U);
    const QByteArray exported = exportBook(copy, ContactFormat::VCard);
    EXPECT_EQ(exported, exportBook(book(), ContactFormat::VCard));
    EXPECT_TRUE(exported.startsWith("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Old Entry\r\nN:Entry;Old;;;\r\n"
                                    "ADR:;;1 Road;Oslo;;;\r\nEND:VCARD\r\n"));
    // Still two cards for three entries: copying stores none for the entry that had none.
    EXPECT_EQ(readStoredCards(copy).size(), 2U);
}

} // namespace
