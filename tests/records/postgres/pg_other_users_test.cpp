// Many copies on one server book: what others add, delete and change shows without reopening
// (the trigger's notice), and a pending entry holds the key set still until it is stored. The
// rules every kind of book follows with other copies are tested in record_source_test.cpp.
#include "base/failure.h"
#include "records/postgres/pg_recordset.h"
#include "tests/records/postgres/pg_test_helpers.h"
#include "tests/support/pg_server.h"

#include <gtest/gtest.h>

namespace {

const QString kCity = QStringLiteral("City");

class OtherUsers : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.makeBook({entry("Ann", "Lee", "1 Road", "Oslo"), entry("Bob"), entry("Cy")});
        mine = PgRecordset::open(db.uri());
        theirs = PgRecordset::open(db.uri());
    }

    TestDatabase db;
    std::unique_ptr<PgRecordset> mine;
    std::unique_ptr<PgRecordset> theirs;
};

TEST_F(OtherUsers, AdditionsDeletionsAndChangesShowWithoutReopening)
{
    int changes = 0;
    mine->setCurrentChanged([&changes] { ++changes; });
    theirs->addNew();
    theirs->setPendingText(0, QStringLiteral("Dee"));
    theirs->storePending();
    ASSERT_NO_FATAL_FAILURE(waitForNotice(*mine));
    EXPECT_GT(changes, 0) << "the bound boxes are told to refresh";
    EXPECT_EQ(mine->entryCount(), 4u);
    EXPECT_EQ(firstName(*mine), QStringLiteral("Ann")) << "the current entry stays current";
    mine->moveLast();
    EXPECT_EQ(firstName(*mine), QStringLiteral("Dee"));

    theirs->moveFirst();
    theirs->moveNext();
    theirs->deleteCurrent(); // Bob
    ASSERT_NO_FATAL_FAILURE(waitForNotice(*mine));
    EXPECT_EQ(mine->entryCount(), 3u);
    EXPECT_EQ(firstName(*mine), QStringLiteral("Dee"));
    mine->movePrevious();
    EXPECT_EQ(firstName(*mine), QStringLiteral("Cy"));

    theirs->moveFirst();
    theirs->edit();
    theirs->setPendingText(3, QStringLiteral("Bergen"));
    theirs->storePending();
    ASSERT_NO_FATAL_FAILURE(waitForNotice(*mine));
    mine->moveFirst();
    EXPECT_EQ(mine->fieldValue(kCity), QStringLiteral("Bergen"));
}

TEST_F(OtherUsers, WhileAnEntryIsPendingTheKeySetWaitsUntilItIsStored)
{
    mine->edit();
    mine->setPendingText(1, QStringLiteral("Lund"));
    theirs->addNew();
    theirs->setPendingText(0, QStringLiteral("Dee"));
    theirs->storePending();
    ASSERT_NO_FATAL_FAILURE(waitForNotice(*mine));
    EXPECT_EQ(mine->entryCount(), 3u);
    EXPECT_EQ(mine->editMode(), Recordset::EditMode::Editing);
    EXPECT_EQ(mine->fieldValue(QStringLiteral("LastName")), QStringLiteral("Lund"));
    EXPECT_EQ(mine->fieldValue(kCity), QStringLiteral("Oslo"));
    mine->moveNext();
    EXPECT_EQ(mine->entryCount(), 4u);
    EXPECT_EQ(firstName(*mine), QStringLiteral("Bob"));
    mine->moveLast();
    EXPECT_EQ(firstName(*mine), QStringLiteral("Dee"));
}

TEST_F(OtherUsers, EntriesOthersDeletedAreSkippedAndLeaveTheSet)
{
    // Far enough apart that the skipped entries lie on pages not read yet. Without the trigger
    // (a book made by hand) no notice comes: the reads alone find what is gone.
    db.exec(QStringLiteral(R"(INSERT INTO "Addresses" ("FirstName") SELECT 'n' || i FROM generate_series(1, 12000) i;
                              DROP TRIGGER "Addresses changed" ON "Addresses")"));
    mine = PgRecordset::open(db.uri());
    ASSERT_EQ(mine->entryCount(), 12003u);
    db.exec(QStringLiteral(R"(DELETE FROM "Addresses" WHERE "FirstName" IN ('n2', 'n9000', 'n11999', 'n12000'))"));
    std::size_t seen = 0;
    for (mine->moveFirst(); !mine->atEnd(); mine->moveNext()) {
        ASSERT_LE(seen, 12003u) << "the walk does not reach the end";
        const QString name = firstName(*mine);
        ASSERT_TRUE(name != QLatin1String("n2") && name != QLatin1String("n9000")) << name.toStdString();
        ++seen;
    }
    EXPECT_EQ(seen, 11999u);
    EXPECT_EQ(mine->entryCount(), 11999u);
    mine->moveLast();
    EXPECT_EQ(firstName(*mine), QStringLiteral("n11998"));
}

} // namespace
