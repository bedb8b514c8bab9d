// The card beside each entry, on every kind of book: a book from before cards has no table and
// opens as it is; the first store of a card makes the table; an edit in the window leaves the
// card as it was; Delete removes it with the entry.
#include "records/book_cards.h"
#include "records/open/book_writer_source.h"
#include "tests/support/book_kinds.h"

#include <gtest/gtest.h>

namespace {

class RecordCards : public BookKindTest {
protected:
    StoredCards cards() const { return readStoredCards(book->name()); }
};

EntryValues entry(const char *first)
{
    return {QString::fromUtf8(first), QString(), QString(), QString(), QString()};
}

const QString kAnnCard = QStringLiteral("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\r\nTEL:555\r\nEND:VCARD\r\n");
const QString kCyCard = QStringLiteral("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Cy\r\nNOTE:x\r\nEND:VCARD\r\n");

TEST_P(RecordCards, ACardStaysThroughAnEditAndGoesWithItsEntry)
{
    book->fill({row("Old")});
    EXPECT_TRUE(cards().empty()); // a book from before: no table, nothing to read
    std::unique_ptr<Recordset> before = book->open();
    EXPECT_EQ(before->isEmpty(), false);
    before->close();

    openBookWriter(book->name())
        ->append({entry("Ann"), entry("Bob"), entry("Cy")}, {kAnnCard, std::nullopt, kCyCard},
                 BookWriter::Into::AnyBook);
    const StoredCards stored = cards();
    ASSERT_EQ(stored.size(), 2U);

    std::unique_ptr<Recordset> rs = book->open();
    rs->MoveFirst();
    rs->MoveNext(); // Ann
    ASSERT_EQ(rs->Fields(QStringLiteral("FirstName")), QStringLiteral("Ann"));
    const std::int64_t ann = rs->currentId();
    EXPECT_EQ(stored.at(ann), kAnnCard);

    rs->Edit();
    rs->setPendingText(0, QStringLiteral("Annie"));
    rs->storePending();
    EXPECT_EQ(cards(), stored); // the card is patched on export, never here

    rs->Delete();
    StoredCards left = stored;
    left.erase(ann);
    EXPECT_EQ(cards(), left);
    rs->MoveLast(); // Cy
    ASSERT_EQ(rs->Fields(QStringLiteral("FirstName")), QStringLiteral("Cy"));
    rs->Delete();
    EXPECT_TRUE(cards().empty());
    EXPECT_EQ(book->rows(), (std::vector<Row>{row("Old"), row("Bob")}));
    rs->close();
}

TEST_P(RecordCards, ANewEntryNeverTakesACardLeftAtItsId)
{
    // A program from before cards deletes the last entry and leaves its card; SQLite gives the
    // next new entry that ID again.
    book->fill({row("Ann")});
    openBookWriter(book->name())->append({entry("Bob")}, {kAnnCard}, BookWriter::Into::AnyBook);
    book->change(R"(DELETE FROM Addresses WHERE FirstName = 'Bob')",
                 R"(DELETE FROM "Addresses" WHERE "FirstName" = 'Bob')");

    std::unique_ptr<Recordset> rs = book->open();
    rs->AddNew();
    rs->setPendingText(0, QStringLiteral("Made here"));
    rs->storePending();
    const std::int64_t made = rs->currentId();
    rs->close();
    EXPECT_EQ(cards().count(made), 0U);

    openBookWriter(book->name())->append({entry("Cy")}, BookWriter::Into::AnyBook);
    book->change(R"(DELETE FROM Addresses WHERE FirstName = 'Cy')",
                 R"(DELETE FROM "Addresses" WHERE "FirstName" = 'Cy')");
    openBookWriter(book->name())->append({entry("Dee")}, {kCyCard}, BookWriter::Into::AnyBook);
    book->change(R"(DELETE FROM Addresses WHERE FirstName = 'Dee')",
                 R"(DELETE FROM "Addresses" WHERE "FirstName" = 'Dee')");
    openBookWriter(book->name())->append({entry("Eve")}, BookWriter::Into::AnyBook); // imported without a card
    EXPECT_TRUE(cards().empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, RecordCards, kBookKinds, bookKindName);

} // namespace
