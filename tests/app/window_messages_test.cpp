// What the window says of the record core's failures, word for word as it always has: the core
// names what happened, the window adds what stays in the boxes and when a book in use is tried
// again, also through a failure wrapped on its way (the search's).
#include "app/window_messages.h"
#include "records/record_failures.h"
#include "records/sqlite/sqlite_recordset.h"
#include "tests/support/book_fixture.h"
#include "tests/support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

// Runs the operation and returns the window's words for the Failure it throws. The failure is
// caught by reference, so its derived type reaches windowMessage intact; any other exception
// passes through and fails the test.
QString shownFor(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const Failure &failure) {
        return windowMessage(failure);
    }
    // A text no message equals, so an operation that wrongly succeeds shows up plainly in the
    // comparison.
    return QStringLiteral("<no failure>");
}

class WindowMessages : public ::testing::Test {
protected:
    void SetUp() override { makeBook(book, {row("Ann", "Ash", "1 Road", "Oslo"), row("Bob")}); }

    TempDir dir;
    // Built from dir, so it must stay declared after it.
    QString book = dir.path(QStringLiteral("Addresses.mdb"));
};

TEST_F(WindowMessages, AStoreOverAnotherCopysChangeSaysWhatStaysInTheBoxes)
{
    auto rs = SqliteRecordset::open(book);
    rs->edit();
    rs->setPendingText(3, QStringLiteral("Typed"));
    // Changes the entry behind the open recordset, between edit and store. Field 3 is the City,
    // which was Oslo when the edit began, so the store finds Bergen there and refuses.
    sqlOn(book, "UPDATE Addresses SET City = 'Bergen' WHERE ID = 1");
    const QString expected =
        QStringLiteral("The entry could not be stored: another copy of the program changed it since it was shown here: "
                       "City now holds \"Bergen\". What you typed stays in the boxes; Done stores it over that.");
    EXPECT_EQ(shownFor([&] { rs->storePending(); }), expected);
    // The first refusal has already told of Bergen, and its message says that Done stores over
    // that. A further change, to Lund, gives the move something new to refuse.
    sqlOn(book, "UPDATE Addresses SET City = 'Lund' WHERE ID = 1");
    EXPECT_EQ(shownFor([&] {
                  try {
                      // Moving on with an edit pending tries to store it first, so it meets the
                      // same kind of failure.
                      rs->moveNext();
                  } catch (const Failure &failure) {
                      // The prefixed failure must keep its kind: the window adds the sentence
                      // about the boxes by kind, and would lose it if this threw a plain one.
                      rethrowPrefixed(failure, QStringLiteral("The search stopped. "));
                  }
              }),
              QStringLiteral("The search stopped. ") + QString(expected).replace("Bergen", "Lund"));
}

TEST_F(WindowMessages, AStoreIntoAReadOnlyBookSaysWhatStaysInTheBoxes)
{
    // Done only after SetUp has written the book. Opening and editing still work; it is the store
    // that fails.
    ASSERT_TRUE(QFile::setPermissions(book, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    auto rs = SqliteRecordset::open(book);
    rs->edit();
    rs->setPendingText(0, QStringLiteral("Typed"));
    EXPECT_EQ(shownFor([&] { rs->storePending(); }),
              QStringLiteral("The entry cannot be stored: the address book \"%1\" is open read-only. What you typed "
                             "stays in the boxes.")
                  .arg(book));
}

TEST_F(WindowMessages, ABookInUseIsOpenedAgainAtTheNextMove)
{
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(book).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const QString shown = shownFor([&] { SqliteRecordset::open(book); });
    // Closing rolls back the open transaction and frees the lock. The message was taken before
    // this, while the book was still locked.
    sqlite3_close(other);
    // Only the beginning and the end are compared; the detail between the parentheses is left
    // open.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("The address book \"%1\" is in use by another program, which keeps "
                                                "it locked (")
                                     .arg(book)))
        << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("). It is opened again at the next move, Add, Edit, Search or Print.")))
        << shown.toStdString();
}

TEST_F(WindowMessages, AnEditedEntryAnotherCopyDeletedIsSaidToBeStoredAgainWithWhatWasTyped)
{
    // Declared outside the block so that it outlives the recordset, whose notice handler writes to
    // it by reference.
    std::vector<QString> shown;
    {
        auto rs = SqliteRecordset::open(book);
        rs->setNotice([&](const RecordNotice &notice) { shown.push_back(windowMessage(notice)); });
        rs->edit();
        rs->setPendingText(3, QStringLiteral("Typed"));
        sqlOn(book, "DELETE FROM Addresses WHERE ID = 1");
        // This store succeeds, so the news comes through the notice handler and not as a thrown
        // Failure.
        rs->storePending();
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], QStringLiteral("Another copy of the program had deleted the entry you were editing. It was "
                                       "stored again, with what you typed, as a new entry at the end of the address "
                                       "book."));
}

} // namespace
