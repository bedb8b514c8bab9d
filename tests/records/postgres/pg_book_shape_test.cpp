// What a server book must be to open as one, beyond its table: the view the entries are read
// through has the six columns with whole-number IDs, and a role whose sessions are read-only
// by default opens the book read-only.
#include "base/failure.h"
#include "records/book_name.h"
#include "records/open/record_source.h"
#include "tests/records/postgres/pg_test_helpers.h"
#include "tests/support/pg_server.h"

#include <gtest/gtest.h>

namespace {

// Only the view differs from a good book here: makeBook() builds the table and one entry, and each
// case then puts its own SELECT behind the view's name. A refusal therefore comes from the view's
// shape and not from the table. Each case has a database of its own, so neither sees the other's
// view.
TEST(PgBookShape, AViewOfAnotherShapeIsRefusedNamingItAndNothingChanges)
{
    const struct {
        const char *name;
        const char *view;
        const char *reason;
    } cases[] = {
        {"view without a column",
         R"(SELECT "ID", "FirstName", "LastName", "Address", "StateOrProvince" FROM "Addresses")", "City"},
        {"view whose IDs are texts",
         R"(SELECT "ID"::text AS "ID", "FirstName", "LastName", "Address", "City", "StateOrProvince"
            FROM "Addresses")",
         "whole numbers"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase db;
        // The view is dropped and created anew because PostgreSQL's CREATE OR REPLACE VIEW can
        // neither take a column away nor change a column's type, and each case needs one of the
        // two.
        db.makeBook({entry("Ann")});
        db.exec(QStringLiteral(R"(DROP VIEW "Addresses Query"; CREATE VIEW "Addresses Query" AS )")
                + QString::fromUtf8(c.view));
        try {
            openRecordSource(db.uri());
            ADD_FAILURE() << "opened";
        } catch (const Failure &failure) {
            const std::string message = failure.message().toStdString();
            EXPECT_TRUE(failure.message().contains(QLatin1String("does not hold an address book"))) << message;
            EXPECT_TRUE(failure.message().contains(QLatin1String(c.reason))) << message;
            EXPECT_TRUE(failure.message().contains(db.name())) << message;
        }
        // The server does the comparing: with one entry array_agg gives {Ann}, so another name or
        // a second entry makes the two differ, and RAISE ends the block with an error.
        db.exec(QStringLiteral(R"(DO $$ BEGIN IF (SELECT array_agg("FirstName") FROM "Addresses") <> '{Ann}'
                                  THEN RAISE 'the refused book was changed'; END IF; END $$)"));
    }
}

TEST(PgBookShape, ARoleWhoseSessionsAreReadOnlyOpensTheBookReadOnlyAndKeepsTheTypedText)
{
    TestDatabase db;
    db.makeBook({entry("Ann"), entry("Bob")});
    const QString clerk = db.createRole(QStringLiteral("clerk"));
    // Every privilege on the book, but sessions that start read-only.
    db.exec(QStringLiteral(R"(GRANT SELECT, INSERT, UPDATE, DELETE ON "Addresses", "Addresses Query" TO %1;
                              GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO %1;
                              ALTER ROLE %1 SET default_transaction_read_only = on)")
                .arg(clerk));

    // A role's default_transaction_read_only reaches only sessions that start after ALTER ROLE, so
    // the book is opened after it.
    auto rs = openRecordSource(db.uri(clerk));
    EXPECT_TRUE(rs->isReadOnly());
    rs->Edit();
    rs->setPendingText(0, QStringLiteral("Anne"));
    try {
        // Edit() and setPendingText() go through even on a read-only book; the refusal comes when
        // the move tries to store the pending entry.
        rs->MoveNext();
        ADD_FAILURE() << "stored";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.message(),
                  QStringLiteral("The entry cannot be stored: the address book %1 is open read-only.")
                      .arg(quoted(shownBookName(db.uri(clerk)))));
    }
    EXPECT_EQ(rs->editMode(), Recordset::EditMode::Editing);
    EXPECT_EQ(firstName(*rs), QStringLiteral("Anne"));
    EXPECT_EQ(db.rows(), (std::vector<EntryValues>{entry("Ann"), entry("Bob")}));
}

} // namespace
