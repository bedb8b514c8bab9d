// A book in a PostgreSQL database: made when missing, refused when of another shape, opened
// read-only for a role that may only read, and walked in the view's own order.
#include "base/failure.h"
#include "records/book_name.h"
#include "records/postgres/pg_recordset.h"
#include "tests/records/postgres/pg_test_helpers.h"
#include "tests/support/pg_server.h"

#include <gtest/gtest.h>

namespace {

TEST(PgBook, AnEmptyDatabaseGetsTableViewAndTriggerAndKeepsEntries)
{
    TestDatabase db;
    {
        auto rs = PgRecordset::open(db.uri());
        EXPECT_TRUE(rs->isEmpty());
        EXPECT_FALSE(rs->isReadOnly());
        EXPECT_EQ(rs->EOF_(), -1);
        EXPECT_EQ(rs->BOF(), -1);
        rs->AddNew();
        rs->setPendingText(0, QStringLiteral("Ann"));
        rs->setPendingText(3, QStringLiteral("Oslo"));
        rs->AddNew();
        rs->setPendingText(0, QStringLiteral("Bob"));
        rs->close();
    }
    // IDs count up, so new entries come in the order they were added; empty boxes store "".
    const auto rows = db.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], entry("Ann", "", "", "Oslo", ""));
    EXPECT_EQ(rows[1], entry("Bob"));
    // A second open finds the book and makes nothing new.
    auto again = PgRecordset::open(db.uri());
    EXPECT_EQ(again->entryCount(), 2u);
    EXPECT_EQ(firstName(*again), QStringLiteral("Ann"));
}

TEST(PgBook, NullTheEmptyTextAndAnyTextComeBackExactly)
{
    TestDatabase db;
    const char *tricky = "O'Hara \"Q\" 100% \\ ; $1 DROP TABLE \"Addresses\"; --";
    db.makeBook({entry("<null>", "", "Zoë 北海道 🙂")});
    {
        auto rs = PgRecordset::open(db.uri());
        EXPECT_EQ(rs->Fields(QStringLiteral("FirstName")), std::nullopt);
        EXPECT_EQ(rs->Fields(QStringLiteral("LastName")), QString(""));
        EXPECT_EQ(rs->Fields(QStringLiteral("Address")), QStringLiteral("Zoë 北海道 🙂"));
        rs->Edit();
        rs->setPendingText(1, QString::fromUtf8(tricky));
        rs->storePending();
    }
    EXPECT_EQ(db.rows()[0], entry("<null>", tricky, "Zoë 北海道 🙂"));
}

TEST(PgBook, ABookOfAnotherShapeIsRefusedNamingItAndNothingChanges)
{
    const struct {
        const char *name;
        const char *sql;
        const char *reason;
    } cases[] = {
        {"table without a column",
         R"(CREATE TABLE "Addresses" ("ID" bigint PRIMARY KEY, "FirstName" text, "LastName" text, "Address" text,
            "City" text); CREATE VIEW "Addresses Query" AS SELECT * FROM "Addresses")",
         "StateOrProvince"},
        {"table without the view",
         R"(CREATE TABLE "Addresses" ("ID" bigint PRIMARY KEY, "FirstName" text, "LastName" text, "Address" text,
            "City" text, "StateOrProvince" text))",
         "Addresses Query"},
        {"view without the table",
         R"(CREATE TABLE other ("ID" int, "FirstName" text, "LastName" text, "Address" text, "City" text,
            "StateOrProvince" text); CREATE VIEW "Addresses Query" AS SELECT * FROM other)",
         "Addresses"},
        {"IDs that are not numbers",
         R"(CREATE TABLE "Addresses" ("ID" text PRIMARY KEY, "FirstName" text, "LastName" text, "Address" text,
            "City" text, "StateOrProvince" text); CREATE VIEW "Addresses Query" AS SELECT * FROM "Addresses")",
         "whole numbers"},
        {"lower-case names of another program",
         R"(CREATE TABLE addresses (id bigint PRIMARY KEY, firstname text, lastname text, address text, city text,
            stateorprovince text); CREATE VIEW "Addresses Query" AS SELECT * FROM addresses)",
         "Addresses"},
    };
    const QString relations = QStringLiteral(
        "SELECT string_agg(c.relname || ':' || c.relkind::text, ',' ORDER BY c.relname) FROM pg_class c "
        "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'public' AND c.relname <> 'before'");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase db;
        db.exec(QString::fromUtf8(c.sql));
        db.exec(QStringLiteral("CREATE TABLE before AS ") + relations);
        try {
            PgRecordset::open(db.uri(QString(), QStringLiteral("password=hunter2")));
            ADD_FAILURE() << "opened";
        } catch (const Failure &failure) {
            const std::string message = failure.message().toStdString();
            EXPECT_TRUE(failure.message().contains(QLatin1String(c.reason))) << message;
            EXPECT_TRUE(failure.message().contains(db.name())) << message;
            EXPECT_FALSE(failure.message().contains(QLatin1String("hunter2"))) << message;
        }
        db.exec(QStringLiteral("DO $$ BEGIN IF (SELECT string_agg FROM before) <> (") + relations
                + QStringLiteral(") THEN RAISE 'the refused book was changed'; END IF; END $$"));
    }
}

TEST(PgBook, ARoleThatMayNotCreateGetsAClearMessageAndNothingIsMade)
{
    TestDatabase db;
    const QString role = db.createRole(QStringLiteral("guest"));
    db.exec(QStringLiteral("REVOKE CREATE ON SCHEMA public FROM PUBLIC"));
    try {
        PgRecordset::open(db.uri(role));
        ADD_FAILURE() << "opened";
    } catch (const Failure &failure) {
        EXPECT_TRUE(failure.message().contains(QLatin1String("could not be created")))
            << failure.message().toStdString();
        EXPECT_TRUE(failure.message().contains(QLatin1String("permission denied"))) << failure.message().toStdString();
    }
    db.exec(QStringLiteral("DO $$ BEGIN IF to_regclass('\"Addresses\"') IS NOT NULL OR "
                           "to_regclass('\"Addresses Query\"') IS NOT NULL THEN RAISE 'made'; END IF; END $$"));
}

TEST(PgBook, ARefusedOrMissingPasswordIsNamedAsSuch)
{
    TestDatabase db;
    db.makeBook({entry("Ann")});
    const QString clerk = db.createRoleWithPassword(QStringLiteral("clerk"), QStringLiteral("right-one"));
    db.exec(QStringLiteral(R"(GRANT SELECT, INSERT, UPDATE, DELETE ON "Addresses" TO %1;
        GRANT SELECT ON "Addresses Query" TO %1)")
                .arg(clerk));
    const struct {
        const char *name;
        QString extra;
        QString says; // empty: opens
    } cases[] = {
        {"nominal: the right password", QStringLiteral("password=right-one"), QString()},
        {"robustness: a wrong password", QStringLiteral("password=wrong-one"),
         QStringLiteral("the server refused the password for user %1.").arg(quoted(clerk))},
        {"robustness: none", QStringLiteral("passfile=/nonexistent"),
         QStringLiteral("the server asks for the password of user %1, and none was given").arg(quoted(clerk))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString uri = db.uri(clerk, c.extra);
        try {
            auto rs = PgRecordset::open(uri);
            EXPECT_TRUE(c.says.isEmpty()) << "opened";
            EXPECT_EQ(rs->Fields(QStringLiteral("FirstName")), QStringLiteral("Ann"));
        } catch (const Failure &failure) {
            const QString opened =
                QStringLiteral("The address book %1 could not be opened: ").arg(quoted(shownBookName(uri)));
            EXPECT_TRUE(failure.message().startsWith(opened + c.says)) << failure.message().toStdString();
            EXPECT_FALSE(failure.message().contains(QLatin1String("-one"))) << failure.message().toStdString();
        }
    }
}

TEST(PgBook, AReadOnlyRoleBrowsesButEveryStoreKeepsTheTypedText)
{
    TestDatabase db;
    db.makeBook({entry("Ann"), entry("Bob"), entry("Cy")});
    const QString reader = db.createRole(QStringLiteral("reader"));
    db.exec(QStringLiteral(R"(GRANT SELECT ON "Addresses", "Addresses Query" TO %1)").arg(reader));

    auto rs = PgRecordset::open(db.uri(reader));
    EXPECT_TRUE(rs->isReadOnly());
    EXPECT_EQ(rs->readOnlyReason(), QStringLiteral("as the role \"%1\" may not insert, update and delete entries of "
                                                   "its table \"Addresses\"")
                                        .arg(reader));
    rs->MoveLast();
    EXPECT_EQ(firstName(*rs), QStringLiteral("Cy"));
    rs->Edit();
    rs->setPendingText(0, QStringLiteral("Cyril"));
    try {
        rs->MoveFirst();
        ADD_FAILURE() << "stored";
    } catch (const Failure &failure) {
        EXPECT_TRUE(failure.message().contains(QLatin1String("read-only"))) << failure.message().toStdString();
    }
    EXPECT_EQ(rs->editMode(), Recordset::EditMode::Editing);
    EXPECT_EQ(firstName(*rs), QStringLiteral("Cyril"));
    EXPECT_THROW(rs->Delete(), Failure);
    EXPECT_THROW(rs->AddNew(), Failure) << "AddNew stores the edited entry first";
    EXPECT_EQ(rs->editMode(), Recordset::EditMode::Editing);
    EXPECT_EQ(db.rows(), (std::vector<EntryValues>{entry("Ann"), entry("Bob"), entry("Cy")}));
}

TEST(PgBook, AWalkFollowsTheViewsOrderAcrossPagesBothWays)
{
    TestDatabase db;
    // More entries than a page, and a view ordered by name, so the keys do not ascend.
    db.makeBook({});
    db.exec(QStringLiteral(
        R"(INSERT INTO "Addresses" ("FirstName") SELECT lpad((4500 - i)::text, 5, '0') FROM generate_series(1, 4500) i;
           CREATE OR REPLACE VIEW "Addresses Query" AS SELECT "ID", "FirstName", "LastName", "Address", "City",
             "StateOrProvince" FROM "Addresses" ORDER BY "FirstName")"));
    auto rs = PgRecordset::open(db.uri());
    ASSERT_EQ(rs->entryCount(), 4500u);
    int expected = 0;
    for (rs->MoveFirst(); rs->EOF_() != -1 && expected <= 4500; rs->MoveNext())
        ASSERT_EQ(firstName(*rs), QStringLiteral("%1").arg(expected++, 5, 10, QChar(u'0')));
    EXPECT_EQ(expected, 4500);
    rs->MoveLast();
    for (int i = 4499; i >= 0; --i, rs->MovePrevious())
        ASSERT_EQ(firstName(*rs), QStringLiteral("%1").arg(i, 5, 10, QChar(u'0')));
    EXPECT_EQ(rs->BOF(), -1);
}

TEST(PgBook, TheBookLivesInTheSchemaTheSearchPathNamesWhateverItsName)
{
    TestDatabase db;
    const QString role = db.createRole(QStringLiteral("office"));
    db.exec(QStringLiteral(R"(CREATE SCHEMA "Ann's ""office"" book" AUTHORIZATION %1;
                              ALTER ROLE %1 IN DATABASE %2 SET search_path = "Ann's ""office"" book")")
                .arg(role, db.name()));
    auto one = PgRecordset::open(db.uri(role));
    auto two = PgRecordset::open(db.uri(role));
    one->AddNew();
    one->setPendingText(0, QStringLiteral("Ann"));
    one->storePending();
    ASSERT_NO_FATAL_FAILURE(waitForNotice(*two));
    EXPECT_EQ(two->entryCount(), 1u);
    db.exec(QStringLiteral(R"(DO $$ BEGIN IF to_regclass('"Ann''s ""office"" book"."Addresses"') IS NULL
                              THEN RAISE 'not in the schema'; END IF; END $$)"));
}

} // namespace

namespace {

// The set-up the README gives: an owner makes the book on first open, a clerk edits, a viewer reads.
TEST(PgBook, TheSharedBookOfTheReadmeAnOwnerMakesItAClerkEditsAViewerReads)
{
    TestDatabase db;
    const QString owner = db.createRole(QStringLiteral("owner"));
    const QString clerk = db.createRole(QStringLiteral("clerk"));
    const QString viewer = db.createRole(QStringLiteral("viewer"));
    db.exec(
        QStringLiteral("CREATE SCHEMA addressbook AUTHORIZATION %1; ALTER DATABASE %2 SET search_path = addressbook")
            .arg(owner, db.name()));
    PgRecordset::open(db.uri(owner))->close();
    db.exec(QStringLiteral(R"(GRANT USAGE ON SCHEMA addressbook TO %1, %2;
        GRANT SELECT, INSERT, UPDATE, DELETE ON addressbook."Addresses" TO %1;
        GRANT SELECT ON addressbook."Addresses", addressbook."Addresses Query" TO %1, %2)")
                .arg(clerk, viewer));

    auto edits = PgRecordset::open(db.uri(clerk));
    EXPECT_FALSE(edits->isReadOnly());
    edits->AddNew();
    edits->setPendingText(0, QStringLiteral("Ann"));
    edits->AddNew();
    edits->setPendingText(0, QStringLiteral("Bob"));
    edits->MoveFirst();
    edits->Edit();
    edits->setPendingText(3, QStringLiteral("Oslo"));
    edits->MoveLast();
    edits->Delete();

    auto reads = PgRecordset::open(db.uri(viewer));
    EXPECT_TRUE(reads->isReadOnly());
    EXPECT_EQ(firstName(*reads), QStringLiteral("Ann"));
    EXPECT_EQ(reads->Fields(QStringLiteral("City")), QStringLiteral("Oslo"));
    EXPECT_EQ(reads->entryCount(), 1u);
    // The clerk's changes reach the viewer while it is open.
    edits->AddNew();
    edits->setPendingText(0, QStringLiteral("Cy"));
    edits->storePending();
    ASSERT_NO_FATAL_FAILURE(waitForNotice(*reads));
    EXPECT_EQ(reads->entryCount(), 2u);
}

} // namespace
