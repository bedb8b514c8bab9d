// Opening the earlier program's Access file through the record source: the one question, the
// conversion on Yes (every value carried over, the original kept byte for byte under a backup
// name), the read-only book on No, and failed conversions that leave everything as it was.
#include "app/conversion_question.h"
#include "base/failure.h"
#include "records/access/jet_conversion.h"
#include "records/open/record_source.h"
#include "tests/support/as_nobody.h"
#include "tests/support/jet_fixture.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Tests what happens to an Access address book that is opened through openRecordSource or handed
// straight to convertJetBook. The fixture's copyIn fills an emptied folder with one Access file
// and remembers its bytes, so it has to run before `file` and `original` mean anything. The tests
// then script an answer to the question, open or convert, and compare the entries, the folder's
// list of files and the bytes on disk with what was there before. The failure tests reach into a
// running conversion through a callback that is told each step, and throw or damage the new book
// from there.
const QString kFirst = QStringLiteral("FirstName");
const char *const kAddressFiles[] = {"addresses-jet4.mdb", "addresses-jet4-noquery.mdb"};

class JetOpenTest : public ::testing::Test {
protected:
    // The fixture copied to "Addresses.mdb" in an empty folder.
    void copyIn(const char *fixture)
    {
        // The folder is emptied because the tests call this in loops: a backup left by one round
        // would change the backup name and the folder listing of the next.
        QDir(dir.path(QString())).removeRecursively();
        QDir().mkpath(dir.path(QString()));
        original = TempDir::read(jetFixture(fixture));
        // A fatal assertion in a helper returns from the helper only, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_FALSE(original.isEmpty()) << "missing fixture " << fixture;
        file = dir.write(QStringLiteral("Addresses.mdb"), original);
        // Tests count the questions from here, so those of an earlier round must not remain in the
        // list.
        messages.shown.clear();
    }
    QStringList folder() const
    {
        // Hidden files are listed too, since the new book is first written under a name that
        // begins with a dot and a leftover would otherwise go unseen. Sorting by name lets tests
        // compare the list as a whole.
        return QDir(dir.path(QString())).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    QString backup(const char *name = "Addresses (Access original).mdb") const
    {
        return dir.path(QString::fromUtf8(name));
    }
    // Every entry from the first to the end; a walk that passes `entries` entries without
    // reaching the end is a failure and stops there.
    static std::vector<Row> walk(Recordset &rs, std::size_t entries)
    {
        std::vector<Row> rows;
        for (rs.moveFirst(); !rs.atEnd(); rs.moveNext()) {
            // The check comes before the push, so a book of exactly `entries` entries passes: with
            // 12, the twelfth is stored, moveNext() reaches the end and the loop stops. A
            // thirteenth is reported.
            if (rows.size() == entries) {
                ADD_FAILURE() << "the walk passed " << entries << " entries without reaching the end";
                break;
            }
            Row r;
            // Fields are read by name but stored by their place in kEntryFields, so the result
            // compares directly with rows written in that order.
            for (std::size_t f = 0; f < kFieldCount; ++f)
                r[f] = rs.fieldValue(QLatin1String(kEntryFields[f].dataField));
            rows.push_back(r);
        }
        return rows;
    }
    static std::vector<Row> readmeValues()
    {
        std::vector<Row> rows;
        // The IDs are dropped because walk() collects values only; tests that care about IDs
        // compare with readBookWithIds() instead.
        for (const IdRow &r : readmeAddresses())
            rows.push_back(r.values);
        return rows;
    }

    TempDir dir;
    ScriptedMessageBox messages;
    QByteArray original;
    QString file;
};

// Runs the whole Yes path for both fixtures: the question's wording, the two files left behind,
// their permissions, the entries with their IDs, a store into the new book, and a second opening.
TEST_F(JetOpenTest, YesConvertsTheBookAndKeepsTheOriginalBesideIt)
{
    for (const char *fixture : kAddressFiles) {
        SCOPED_TRACE(fixture);
        ASSERT_NO_FATAL_FAILURE(copyIn(fixture));
        // Old files copied from a CD come marked read-only; the new book is still for working in.
        const bool markedReadOnly = fixture == kAddressFiles[1];
        // Comparing pointers is enough here, as `fixture` is itself taken from the array; only the
        // second file is marked read-only, so both cases are covered.
        if (markedReadOnly)
            QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        // Read back from the disk rather than assumed, since the first file's permissions are
        // whatever its creation gave it. The backup must show exactly these.
        const QFile::Permissions permissions = QFile::permissions(file);
        messages.script({MessageBox::Answer::Yes});
        auto rs = openRecordSource(file, conversionQuestion(messages));

        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown[0].buttons, MessageBox::Buttons::YesNo);
        EXPECT_EQ(messages.shown[0].title, std::nullopt); // the application's title
        EXPECT_TRUE(messages.shown[0].prompt.contains(QStringLiteral("\"%1\"").arg(file)));
        EXPECT_TRUE(messages.shown[0].prompt.contains(QStringLiteral("\"Addresses (Access original).mdb\"")));

        EXPECT_EQ(folder(), QStringList({"Addresses (Access original).mdb", "Addresses.mdb"}));
        EXPECT_EQ(TempDir::read(backup()), original);
        // The length of 16 takes in the zero byte that ends the literal, which is part of the
        // header every SQLite 3 database file begins with.
        EXPECT_TRUE(TempDir::read(file).startsWith(QByteArray("SQLite format 3", 16)));
        EXPECT_EQ(QFile::permissions(backup()), permissions);
        // The new book takes over the original's permissions plus the right to write. Qt reports
        // the owner's and the current user's rights as separate flags, so both are added.
        EXPECT_EQ(QFile::permissions(file), permissions | QFile::WriteOwner | QFile::WriteUser);
        EXPECT_EQ(readBookWithIds(file), readmeAddresses());

        // The program goes on with the converted book, which takes stores.
        EXPECT_FALSE(rs->isReadOnly());
        EXPECT_EQ(rs->fieldValue(kFirst), QStringLiteral("Marta"));
        rs->edit();
        rs->setPendingText(0, QStringLiteral("Marta Maria"));
        // Leaving the entry is what stores the pending text; the book is then closed before the
        // file is read independently.
        rs->moveNext();
        rs->close();
        EXPECT_EQ(readBookWithIds(file)[0].values[0], QStringLiteral("Marta Maria"));

        // Every later start opens it as our own book, without a question.
        auto again = openRecordSource(file, conversionQuestion(messages));
        // The list was not cleared after the first opening, so a size still at 1 means that the
        // second one asked nothing.
        EXPECT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(walk(*again, 12).size(), 12u);
        EXPECT_EQ(TempDir::read(backup()), original);
    }
}

TEST_F(JetOpenTest, NoOpensTheEntriesReadOnlyAndLeavesTheFileAsItWas)
{
    for (const char *fixture : kAddressFiles) {
        SCOPED_TRACE(fixture);
        ASSERT_NO_FATAL_FAILURE(copyIn(fixture));
        messages.script({MessageBox::Answer::No});
        auto rs = openRecordSource(file, conversionQuestion(messages));
        EXPECT_EQ(messages.shown.size(), 1);
        EXPECT_TRUE(rs->isReadOnly());
        // The entries are compared in order and without IDs, and the bound of 12 makes an extra
        // entry a failure.
        EXPECT_EQ(walk(*rs, 12), readmeValues());
        rs->close();
        EXPECT_EQ(folder(), QStringList({"Addresses.mdb"}));
        EXPECT_EQ(TempDir::read(file), original);
    }
}

// Pairs each way to begin a change with a way of leaving the entry that would store it. The store
// has to fail with a message naming the file, and the edit mode and typed text have to survive it.
TEST_F(JetOpenTest, ReadOnlyStoresFailAndKeepWhatWasTyped)
{
    using R = Recordset;
    const struct {
        const char *name;
        void (R::*begin)();
        void (R::*leave)();
    } cases[] = {
        {"edit, then next", &R::edit, &R::moveNext},
        {"edit, then last", &R::edit, &R::moveLast},
        {"edit, then store as the navigator does", &R::edit, &R::storePending},
        {"add, then first", &R::addNew, &R::moveFirst},
        {"add, then close", &R::addNew, &R::close},
    };
    // One copy serves all the cases, since none of them may change the file; the last expectation
    // compares its bytes after the whole run.
    ASSERT_NO_FATAL_FAILURE(copyIn("addresses-jet4.mdb"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto rs = openRecordSource(file, conversionQuestion(messages)); // No
        ((*rs).*c.begin)();
        // Remembered before the store is tried, because editing and adding are different modes and
        // each case must come back to its own.
        const R::EditMode mode = rs->editMode();
        rs->setPendingText(1, QStringLiteral("Nowak"));
        try {
            ((*rs).*c.leave)();
            // Reached only if the store went through. ADD_FAILURE records that without leaving the
            // test, so the expectations below still run.
            ADD_FAILURE() << "the store did not fail";
        } catch (const Failure &failure) {
            EXPECT_TRUE(failure.message().contains(QStringLiteral("read-only"))) << failure.message().toStdString();
            EXPECT_TRUE(failure.message().contains(QStringLiteral("\"%1\"").arg(file)));
        }
        EXPECT_EQ(rs->editMode(), mode);
        EXPECT_EQ(rs->fieldValue(QStringLiteral("LastName")), QStringLiteral("Nowak"));
    }
    auto rs = openRecordSource(file, conversionQuestion(messages));
    EXPECT_THROW(rs->deleteCurrent(), Failure);
    EXPECT_EQ(rs->fieldValue(kFirst), QStringLiteral("Marta")); // still there
    EXPECT_EQ(TempDir::read(file), original);
}

// Makes the conversion fail at one step after another. Whichever step it is, the message has to
// name the file, the step and the cause, and the folder must hold nothing but the unchanged
// original.
TEST_F(JetOpenTest, AFailedConversionRenamesNothingAndLeavesTheOriginal)
{
    const struct {
        ConversionStep step;
        const char *said;
    } cases[] = {
        {ConversionStep::Write, "written"},
        {ConversionStep::Check, "read back"},
        {ConversionStep::Sync, "saved to the disk"},
        {ConversionStep::KeepOriginal, "backup name"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.said);
        ASSERT_NO_FATAL_FAILURE(copyIn("addresses-jet4.mdb"));
        const JetBook book = readJetBookInChild(file);
        try {
            convertJetBook(file, book, [&](ConversionStep s) {
                // Steps before the chosen one return normally, so the conversion really gets as
                // far as the step under test; a failure at KeepOriginal, for instance, comes after
                // the new book was written and checked.
                if (s == c.step)
                    throw Failure(QStringLiteral("disk full"));
            });
            ADD_FAILURE() << "the conversion did not fail";
        } catch (const Failure &failure) {
            const QString &message = failure.message();
            EXPECT_TRUE(message.contains(QStringLiteral("\"%1\" could not be converted").arg(file)))
                << message.toStdString();
            EXPECT_TRUE(message.contains(QLatin1String(c.said))) << message.toStdString();
            EXPECT_TRUE(message.contains(QStringLiteral("disk full")));
        }
        EXPECT_EQ(folder(), QStringList({"Addresses.mdb"}));
        EXPECT_EQ(TempDir::read(file), original);
    }
}

TEST_F(JetOpenTest, AFolderThatCannotBeWrittenFailsTheConversionCleanly)
{
    // Permission bits do not hold root back, so as root the folder would stay writable and the
    // conversion would succeed.
    if (rerunAsNobodyWhenRoot())
        return;
    ASSERT_NO_FATAL_FAILURE(copyIn("addresses-jet4.mdb"));
    const QString folderPath = dir.path(QString());
    // The folder can still be listed and entered, so the Access file can be read, but no new file
    // can be created in it.
    QFile::setPermissions(folderPath, QFile::ReadOwner | QFile::ExeOwner);
    messages.script({MessageBox::Answer::Yes});
    QString message;
    try {
        openRecordSource(file, conversionQuestion(messages));
    } catch (const Failure &failure) {
        // Kept outside the handler so that the permissions are restored first. If nothing was
        // thrown it stays empty, and the expectation on its text fails.
        message = failure.message();
    }
    // Restored before any expectation, since a folder without the right to write would also keep
    // its files from being removed.
    QFile::setPermissions(folderPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(message.contains(QStringLiteral("could not be written beside it"))) << message.toStdString();
    EXPECT_EQ(folder(), QStringList({"Addresses.mdb"}));
    EXPECT_EQ(TempDir::read(file), original);
}

// The check reads every value back: a new book that differs in any way is never put in place.
TEST_F(JetOpenTest, ANewBookThatDoesNotReadBackTheSameIsThrownAway)
{
    // Each statement spoils one thing a looser check could miss. The last one moves ID 12 to 13,
    // which leaves the number of entries, their order and all values alike, so only comparing IDs
    // can find it.
    const char *const damage[] = {
        "UPDATE Addresses SET City = 'Springfield' WHERE ID = 7", // Null became a text
        "UPDATE Addresses SET LastName = NULL WHERE ID = 6",      // the empty text became Null
        "UPDATE Addresses SET Address = '北1条西2丁目 ' WHERE ID = 11",
        "DELETE FROM Addresses WHERE ID = 12",
        "UPDATE Addresses SET ID = 13 WHERE ID = 12",
    };
    for (const char *sql : damage) {
        SCOPED_TRACE(sql);
        ASSERT_NO_FATAL_FAILURE(copyIn("addresses-jet4.mdb"));
        const JetBook book = readJetBookInChild(file);
        EXPECT_THROW(convertJetBook(file, book,
                                    [&](ConversionStep s) {
                                        if (s != ConversionStep::Write)
                                            return;
                                        // The dots on both sides of the pattern keep
                                        // "Addresses.mdb" itself out, so the one match is the new
                                        // book under its temporary name.
                                        const QStringList written = folder().filter(QStringLiteral(".Addresses.mdb."));
                                        // Inside the lambda this returns from the lambda only; the
                                        // conversion would then go on undamaged and EXPECT_THROW
                                        // would report it too.
                                        ASSERT_EQ(written.size(), 1);
                                        sqlOn(dir.path(written[0]), sql);
                                    }),
                     Failure);
        EXPECT_EQ(folder(), QStringList({"Addresses.mdb"}));
        EXPECT_EQ(TempDir::read(file), original);
    }
}

// Our book shows its entries in ID order: IDs that already give the book's order are kept,
// otherwise the entries are numbered in that order. Either way the order shown stays.
TEST_F(JetOpenTest, IdsAreKeptWhenTheyGiveTheOrderAndRenumberedOtherwise)
{
    using Ids = std::vector<std::optional<std::int64_t>>;
    // `ids` are those of the Access book in the order it shows its entries, `stored` those
    // expected afterwards. In 5, 2, 9 the second is below the first, and in 4, 4, 5 it is no
    // higher, so both become 1, 2, 3, while 3, 7, 40 rises throughout and stays.
    const struct {
        const char *name;
        Ids ids;
        std::vector<std::int64_t> stored;
    } cases[] = {
        {"ascending with gaps", {3, 7, 40}, {3, 7, 40}},
        {"a query's order against the IDs", {5, 2, 9}, {1, 2, 3}},
        {"a Null ID", {1, std::nullopt, 3}, {1, 2, 3}},
        {"the same ID twice", {4, 4, 5}, {1, 2, 3}},
        {"no entries", {}, {}},
    };
    const char *const names[] = {"Ann", "Bob", "Cy"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(copyIn("addresses-jet4.mdb"));
        JetBook book;
        std::vector<IdRow> expected;
        std::vector<Row> shown;
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            book.entries.push_back({c.ids[i], row(names[i], "<null>", "")});
            expected.push_back({c.stored[i], row(names[i], "<null>", "")});
            shown.push_back(row(names[i], "<null>", ""));
        }
        if (!book.entries.empty()) { // walking an empty book fails at moveFirst
            // Looks at the order before converting: the read-only copy must show Ann, Bob, Cy even
            // where their IDs are 5, 2, 9.
            EXPECT_EQ(walk(*openReadOnlyCopy(file, book), shown.size()), shown);
        }
        // The entries come from `book`, not from the fixture at `file`, which only gives the name
        // and the bytes that must turn up in the backup.
        convertJetBook(file, book);
        EXPECT_EQ(readBookWithIds(file), expected);
        EXPECT_EQ(TempDir::read(backup()), original);
    }
}

// A leading U+FEFF is part of a value: the new book's read-back must not take it for a byte
// order mark and throw the conversion away.
TEST_F(JetOpenTest, AValueThatBeginsWithU_FEFFIsCarriedOverAsItIs)
{
    ASSERT_NO_FATAL_FAILURE(copyIn("addresses-jet4.mdb"));
    JetBook book;
    // The literal is split before "Ash" because a hex escape runs on over every hex digit that
    // follows, and the A would be taken into it.
    book.entries.push_back({1, row("\xEF\xBB\xBF",
                                   "\xEF\xBB\xBF"
                                   "Ash",
                                   "<null>")});
    // Here the character ends the value instead of beginning it, and must be carried over just the
    // same.
    book.entries.push_back({2, row("Bob", "Birch \xEF\xBB\xBF", "")});
    EXPECT_EQ(walk(*openReadOnlyCopy(file, book), 2),
              (std::vector<Row>{book.entries[0].values, book.entries[1].values}));
    ASSERT_NO_THROW(convertJetBook(file, book));
    EXPECT_EQ(readBookWithIds(file), (std::vector<IdRow>{{1, book.entries[0].values}, {2, book.entries[1].values}}));
    EXPECT_EQ(TempDir::read(backup()), original);
}

TEST_F(JetOpenTest, ABackupNameInUseIsNeverOverwritten)
{
    ASSERT_NO_FATAL_FAILURE(copyIn("addresses-jet4.mdb"));
    const QByteArray earlier("an earlier backup");
    // Written after copyIn, which empties the folder. The usual backup name is now taken, so the
    // conversion has to move on to the one with a 2.
    dir.write(QStringLiteral("Addresses (Access original).mdb"), earlier);
    messages.script({MessageBox::Answer::Yes});
    openRecordSource(file, conversionQuestion(messages));
    ASSERT_FALSE(messages.shown.isEmpty());
    // The question already names the free backup name, so what the user agrees to is what happens
    // on disk.
    EXPECT_TRUE(messages.shown[0].prompt.contains(QStringLiteral("\"Addresses (Access original 2).mdb\"")));
    EXPECT_EQ(TempDir::read(backup()), earlier);
    EXPECT_EQ(TempDir::read(backup("Addresses (Access original 2).mdb")), original);
    EXPECT_EQ(readBookWithIds(file), readmeAddresses());
}

TEST_F(JetOpenTest, AJetFileThatIsNoBookOrIsDamagedIsRefusedWithoutAQuestion)
{
    const QByteArray book = TempDir::read(jetFixture("addresses-jet4.mdb"));
    const struct {
        const char *name;
        QByteArray bytes;
        const char *said;
    } cases[] = {
        {"no table Addresses", TempDir::read(jetFixture("other-jet4.mdb")), "is not an address book"},
        {"truncated", book.left(book.size() / 3), "could not be read"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(copyIn("addresses-jet4.mdb"));
        dir.write(QStringLiteral("Addresses.mdb"), c.bytes);
        // A Yes is ready in case a question does come up, so the empty list below shows that
        // refusal came before asking.
        messages.script({MessageBox::Answer::Yes});
        try {
            openRecordSource(file, conversionQuestion(messages));
            ADD_FAILURE() << "the file was not refused";
        } catch (const Failure &failure) {
            EXPECT_TRUE(failure.message().contains(QLatin1String(c.said))) << failure.message().toStdString();
        }
        EXPECT_TRUE(messages.shown.isEmpty());
        EXPECT_EQ(folder(), QStringList({"Addresses.mdb"}));
        // Compared with the case's own bytes, as the fixture copied in first was overwritten.
        EXPECT_EQ(TempDir::read(file), c.bytes);
    }
}

TEST_F(JetOpenTest, TheKindComesFromTheFirstBytesNotTheName)
{
    ASSERT_NO_FATAL_FAILURE(copyIn("addresses-jet4.mdb"));
    const QString named = dir.write(QStringLiteral("book.sqlite"), original);
    auto rs = openRecordSource(named, conversionQuestion(messages)); // No
    EXPECT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(walk(*rs, 12), readmeValues());

    // An ACE (Access 2007) signature is told as well; this one is garbage behind it.
    QByteArray ace = original.left(4096);
    // The new signature is 15 characters long and replaces 15 bytes at offset 4, so nothing behind
    // it shifts.
    ace.replace(4, 15, "Standard ACE DB");
    const QString aceFile = dir.write(QStringLiteral("ace.accdb"), ace);
    messages.shown.clear();
    try {
        openRecordSource(aceFile, conversionQuestion(messages));
        ADD_FAILURE() << "the file was not refused";
    } catch (const Failure &failure) {
        // The wording shows that the file was recognised as an Access file and refused as one, not
        // as some unknown kind.
        EXPECT_TRUE(failure.message().startsWith(QStringLiteral("The Access file"))) << failure.message().toStdString();
    }
}

} // namespace
