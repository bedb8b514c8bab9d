// The sync engine over its three sides held in memory: the decision table case by case, the
// guard against an emptied side, the token kept after the sync's own writes, a fault or a kill
// at every step followed by a full sync, and random batches of changes on both sides.
#include "contacts/card_text.h"
#include "sync/sync_engine.h"
#include "tests/sync/memory_sides.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>

namespace {

// Values come in the order first name, last name, address, city, state, so the bare indexes 2 and
// 3 used by the tests mean the address and the city. A part left out is an empty string, not a
// null value.
EntryValues fieldsOf(const char *first, const char *last, const char *address = "", const char *city = "",
                     const char *state = "")
{
    return {QString::fromUtf8(first), QString::fromUtf8(last), QString::fromUtf8(address), QString::fromUtf8(city),
            QString::fromUtf8(state)};
}

// Null and empty values read the same here, and each field keeps its place: Bo of the seed gives
// "Bo|Ek|2 Elm St|Lund|", with nothing after the last bar because his state is empty. The expected
// strings in the tests are written in this form.
QString text(const EntryValues &fields)
{
    QStringList parts;
    for (const FieldValue &field : fields)
        parts.append(field.value_or(QString()));
    return parts.join(u'|');
}

// The book, the sync state and the server's collection of one test, all handed the same fault
// source. Tests change the sides directly, then call sync() and compare bookSide() with
// serverSide().
struct Sides {
    explicit Sides(MemoryCollection::Tokens tokens = MemoryCollection::Tokens::Counter)
        : collection(faults, tokens)
    {
        state.pair(QStringLiteral("memory://ann/book/"));
    }

    // Reviving first undoes a fault or kill planted earlier, so this call runs as an ordinary
    // whole sync. A test that wants a planted fault to strike, or another collection in place of
    // the usual one, has to call syncWithCollection itself.
    SyncReport sync(SyncOptions options = {})
    {
        faults.revive();
        return syncWithCollection(book, state, collection, options);
    }

    // Each side's cards as "UID fields", sorted: an entry's UID is its card's.
    QStringList bookSide() const
    {
        QStringList all;
        for (const BookEntry &entry : book.all())
            all.append(uidOfCard(entry.card) + u' ' + text(entry.fields));
        // The book lists entries in its own order and the server lists cards by href, so only the
        // sorted lists can be compared line by line.
        all.sort();
        return all;
    }
    // The fields are read out of the card's text, while bookSide() takes them from the entry's own
    // values. Equal lists therefore also show that an entry's values agree with what its card says
    // on the server.
    QStringList serverSide() const
    {
        QStringList all;
        for (const auto &[href, card] : collection.cards())
            all.append(uidOfCard(card.card) + u' ' + text(fieldsOfCard(card.card)));
        all.sort();
        return all;
    }

    // Gives the first match, or null when no entry has the name. The pointer leads into the book's
    // own entries, so look the entry up again after a sync or any other change to the book.
    const BookEntry *entryNamed(const char *first) const
    {
        for (const BookEntry &entry : book.all())
            if (entry.fields[0] == QLatin1String(first))
                return &entry;
        return nullptr;
    }
    // An empty href means that no card has this first name. changeThere() passes the result
    // straight to at(), which throws for an unknown href, so a misspelt name stops the test
    // instead of changing nothing.
    QString hrefNamed(const char *first) const
    {
        for (const auto &[href, card] : collection.cards())
            if (fieldsOfCard(card.card)[0] == QLatin1String(first))
                return href;
        return {};
    }
    // Another client changes one field of the card of `first`.
    void changeThere(const char *first, std::size_t field, const QString &value)
    {
        const QString href = hrefNamed(first);
        // A copy, because the stored card is about to be replaced by one built from it.
        const QByteArray card = collection.cards().at(href).card;
        EntryValues fields = fieldsOfCard(card);
        fields[field] = value;
        collection.change(href, cardWithFields(card, fields));
    }

    // Declared before the three sides because members are constructed in the order of declaration
    // and each side is given this object in its constructor.
    StepFaults faults;
    MemoryBook book{faults};
    MemoryState state{faults};
    MemoryCollection collection;
};

// Both sides hold the same cards, each entry with a card of its UID, and a state row for each.
::testing::AssertionResult converged(const Sides &sides)
{
    // The contents are compared first, since two differing lists printed in full say more than a
    // wrong number of rows.
    const QStringList book = sides.bookSide();
    const QStringList server = sides.serverSide();
    if (book != server)
        return ::testing::AssertionFailure() << "book:\n  " << book.join(u"\n  ").toStdString() << "\nserver:\n  "
                                             << server.join(u"\n  ").toStdString();
    // Together with the loop below this ties rows and cards one to one: each row's href must be
    // among the cards, hrefs are unique keys, and the counts are equal, so no card can be without
    // its row.
    if (sides.state.rows().size() != static_cast<std::size_t>(server.size()))
        return ::testing::AssertionFailure()
               << sides.state.rows().size() << " state rows for " << server.size() << " cards";
    // A row has to name its entry and hold the ETag the card has now. An older ETag would make an
    // untouched card look changed to the next sync. The test with contains() comes before at(),
    // which would throw for a missing card.
    for (const auto &[href, row] : sides.state.rows())
        if (!row.id || row.etag.isEmpty() || !sides.collection.cards().contains(href)
            || sides.collection.cards().at(href).etag != row.etag)
            return ::testing::AssertionFailure() << "the state row of " << href.toStdString() << " is not complete";
    return ::testing::AssertionSuccess();
}

// Covers what the sync did to the cards, not what it asked the server; the requests have to be
// read from the fault log.
bool nothingDone(const SyncReport &report)
{
    return report.up == 0 && report.down == 0 && report.merged == 0 && report.deletedHere == 0
           && report.deletedThere == 0 && report.conflicts.empty();
}

// Four entries synced once; "Ann" is the entry each case changes.
void seed(Sides &sides)
{
    // The number of entries matters beyond this function: the guard's tests expect exactly 4
    // synced and 4 to delete, and the random kill test counts its new cards on top of 4.
    sides.book.add(fieldsOf("Ann", "Lee", "1 Main St", "Oslo"));
    sides.book.add(fieldsOf("Bo", "Ek", "2 Elm St", "Lund"));
    sides.book.add(fieldsOf("Cy", "Ray", "", "Turku"));
    sides.book.add(fieldsOf("Di", "Fox"));
    sides.sync();
}

// One row of the decision table: `here` changes the book, then `there` changes the server, and the
// next sync must report the six counts. The initialisers go by position, so the order of the
// fields is part of every row below.
struct TableCase {
    const char *name;
    // Left empty when this side stays as it was synced. The test checks for that before the call,
    // since calling an empty std::function throws.
    std::function<void(Sides &)> here;
    std::function<void(Sides &)> there;
    // One card may count several times: a merge is written to both sides and so gives 1 up, 1 down
    // and 1 merged, with 1 conflict more when both sides changed the same field.
    int up, down, merged, conflicts, deletedHere, deletedThere;
    const char *annAfter; // Ann's fields after the sync on both sides; null when she is gone
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TableCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const TableCase &c, std::ostream *out)
{
    *out << c.name;
}

// Ann must still be in the book, as the entry found is used without a check for null.
void editHere(Sides &s, std::size_t field, const char *value)
{
    s.book.edit(s.entryNamed("Ann")->id, field, QString::fromUtf8(value));
}

// The rules the rows fix: a change wins over a deletion, whichever side made it, so
// changed_deleted sends Ann up again and deleted_changed brings her down again, neither counting a
// deletion. Changes to different fields are joined. When both sides set the city, Bergen here and
// Narvik there, the server's Narvik stays in the field. In the two rows for new cards Ann is only
// a bystander; that Eve reached the other side is shown by converged().
const TableCase kTable[] = {
    {"unchanged_unchanged", {}, {}, 0, 0, 0, 0, 0, 0, "Ann|Lee|1 Main St|Oslo|"},
    {"unchanged_changed",
     {},
     [](Sides &s) { s.changeThere("Ann", 3, QStringLiteral("Bergen")); },
     0,
     1,
     0,
     0,
     0,
     0,
     "Ann|Lee|1 Main St|Bergen|"},
    {"unchanged_deleted", {}, [](Sides &s) { s.collection.drop(s.hrefNamed("Ann")); }, 0, 0, 0, 0, 1, 0, nullptr},
    {"changed_unchanged",
     [](Sides &s) { editHere(s, 3, "Bergen"); },
     {},
     1,
     0,
     0,
     0,
     0,
     0,
     "Ann|Lee|1 Main St|Bergen|"},
    {"changed_changed_other_fields", [](Sides &s) { editHere(s, 2, "9 Side St"); },
     [](Sides &s) { s.changeThere("Ann", 3, QStringLiteral("Bergen")); }, 1, 1, 1, 0, 0, 0,
     "Ann|Lee|9 Side St|Bergen|"},
    {"changed_changed_same_field", [](Sides &s) { editHere(s, 3, "Bergen"); },
     [](Sides &s) { s.changeThere("Ann", 3, QStringLiteral("Narvik")); }, 1, 1, 1, 1, 0, 0,
     "Ann|Lee|1 Main St|Narvik|"},
    {"changed_deleted", [](Sides &s) { editHere(s, 3, "Bergen"); },
     [](Sides &s) { s.collection.drop(s.hrefNamed("Ann")); }, 1, 0, 0, 0, 0, 0, "Ann|Lee|1 Main St|Bergen|"},
    {"deleted_unchanged", [](Sides &s) { s.book.remove(s.entryNamed("Ann")->id); }, {}, 0, 0, 0, 0, 0, 1, nullptr},
    {"deleted_changed", [](Sides &s) { s.book.remove(s.entryNamed("Ann")->id); },
     [](Sides &s) { s.changeThere("Ann", 3, QStringLiteral("Bergen")); }, 0, 1, 0, 0, 0, 0,
     "Ann|Lee|1 Main St|Bergen|"},
    {"deleted_deleted", [](Sides &s) { s.book.remove(s.entryNamed("Ann")->id); },
     [](Sides &s) { s.collection.drop(s.hrefNamed("Ann")); }, 0, 0, 0, 0, 0, 0, nullptr},
    {"new_here",
     [](Sides &s) { s.book.add(fieldsOf("Eve", "Moss", "", "Pori")); },
     {},
     1,
     0,
     0,
     0,
     0,
     0,
     "Ann|Lee|1 Main St|Oslo|"},
    {"new_there",
     {},
     [](Sides &s) { s.collection.add(memoryCard(QStringLiteral("eve-1"), fieldsOf("Eve", "Moss", "", "Pori"))); },
     0,
     1,
     0,
     0,
     0,
     0,
     "Ann|Lee|1 Main St|Oslo|"},
};

class DecisionTable : public ::testing::TestWithParam<TableCase> {};

// The seeded sides are checked before the change, so "changed" and "deleted" are measured from a
// complete earlier sync, and a failure afterwards belongs to the case itself.
TEST_P(DecisionTable, EachCaseEndsWithBothSidesTheSame)
{
    const TableCase &c = GetParam();
    Sides sides;
    ASSERT_NO_FATAL_FAILURE(seed(sides));
    ASSERT_TRUE(converged(sides));
    if (c.here)
        c.here(sides);
    if (c.there)
        c.there(sides);
    const SyncReport report = sides.sync();
    EXPECT_EQ(report.up, c.up);
    EXPECT_EQ(report.down, c.down);
    EXPECT_EQ(report.merged, c.merged);
    EXPECT_EQ(static_cast<int>(report.conflicts.size()), c.conflicts);
    EXPECT_EQ(report.deletedHere, c.deletedHere);
    EXPECT_EQ(report.deletedThere, c.deletedThere);
    EXPECT_TRUE(converged(sides));
    // Looked up only now, because the sync may have replaced, removed or re-added the entry.
    const BookEntry *ann = sides.entryNamed("Ann");
    if (c.annAfter) {
        ASSERT_NE(ann, nullptr);
        EXPECT_EQ(text(ann->fields).toStdString(), c.annAfter);
    } else {
        EXPECT_EQ(ann, nullptr);
    }
    if (c.conflicts > 0) { // the other value is kept in the card's note, on both sides
        // `ann` is not null here: the one row with a conflict also expects Ann to remain, and the
        // assertion above has already ended the test if she did not.
        EXPECT_TRUE(ann->card.contains("Sync conflict")) << ann->card.toStdString();
        EXPECT_TRUE(sides.collection.cards().at(sides.hrefNamed("Ann")).card.contains("Sync conflict"));
    }
    // A wrong ETag, a stale row or a card left different from its entry may not show in the first
    // report, but would give the second sync something to do.
    EXPECT_TRUE(nothingDone(sides.sync())) << "a second sync found more to do";
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, DecisionTable, ::testing::ValuesIn(kTable),
                         [](const auto &row) { return std::string(row.param.name); });

// -- what goes up and comes down stays in the book --

TEST(SyncEngine, ACardMadeForAnEntryIsKeptInTheBookAsItWentUp)
{
    Sides sides;
    sides.book.add(fieldsOf("Ann", "Lee"));
    sides.sync();
    const BookEntry *ann = sides.entryNamed("Ann");
    // Taken from the entry's card in the book, not from the server, to show that the book kept the
    // card made for the upload. The comparison below then ties it to the single card on the
    // server.
    const QString uid = uidOfCard(ann->card);
    ASSERT_FALSE(uid.isEmpty());
    EXPECT_EQ(uidOfCard(sides.collection.cards().begin()->second.card), uid);

    // The book exported and imported into another, synced to the same address book: no double.
    Sides other;
    for (const auto &[href, card] : sides.collection.cards()) // the same address book
        other.collection.change(href, card.card);
    // The entry brings its card, and with it the UID of the card on the server, while the state of
    // `other` has no row for either yet. The sync must recognise them as the same card; sending
    // one up and bringing the other down would leave two on each side.
    other.book.add(ann->fields, ann->card);
    const SyncReport report = other.sync();
    EXPECT_EQ(report.up + report.down, 0);
    EXPECT_EQ(other.collection.cards().size(), 1U);
    EXPECT_EQ(other.book.all().size(), 1U);
}

TEST(SyncEngine, EveryCardTheSyncWritesCarriesARev)
{
    Sides sides;
    ASSERT_NO_FATAL_FAILURE(seed(sides));
    editHere(sides, 3, "Bergen");
    sides.sync();
    // Both ways of writing are covered: all four cards were made by the first upload, and Ann's
    // was written once more after her edit. The newline in the pattern makes it match a property
    // at the start of a line, not the same letters inside a value.
    for (const auto &[href, card] : sides.collection.cards())
        EXPECT_TRUE(card.card.contains("\nREV:")) << card.card.toStdString();
}

TEST(SyncEngine, ABookThatMayNotKeepCardsSaysWhatToGrantBeforeAnyChange)
{
    Sides sides;
    ASSERT_NO_FATAL_FAILURE(seed(sides));
    sides.changeThere("Bo", 3, QStringLiteral("Malmo"));
    sides.book.add(fieldsOf("Eve", "Moss"));
    // Withheld only after the seed, whose own sync has to store cards. Bo's change waits to come
    // down and Eve waits to go up, so a sync that began in either direction before refusing would
    // alter one of the two snapshots.
    sides.book.lackingGrant = QStringLiteral("CREATE on schema public");
    const QStringList book = sides.bookSide();
    const QStringList server = sides.serverSide();
    try {
        sides.sync();
        FAIL() << "the sync went on";
    } catch (const Failure &failure) {
        EXPECT_TRUE(failure.message().contains("CREATE on schema public")) << failure.message().toStdString();
    }
    EXPECT_EQ(sides.bookSide(), book);
    EXPECT_EQ(sides.serverSide(), server);
}

// -- the emptied-side guard --

struct Emptying {
    // A way to empty one side after a sync of four cards, with what the refusal must say about it.
    const char *name;
    std::function<void(Sides &)> change;
    EmptiedSide::Side side;
    // True when the side has nothing left at all; false when it holds something, but none of what
    // the last sync left there.
    bool holdsNothing;
};

void PrintTo(const Emptying &e, std::ostream *out)
{
    *out << e.name;
}

const Emptying kEmptyings[] = {
    {"address_book_made_anew", [](Sides &s) { s.collection.reset(); }, EmptiedSide::Side::Server, true},
    {"every_card_deleted_there",
     [](Sides &s) {
         // begin() is asked for anew on each turn because dropping a card ends the validity of the
         // iterator that pointed to it.
         while (!s.collection.cards().empty())
             s.collection.drop(s.collection.cards().begin()->first);
     },
     EmptiedSide::Side::Server, true},
    {"every_synced_card_deleted_there_one_new",
     [](Sides &s) {
         while (!s.collection.cards().empty())
             s.collection.drop(s.collection.cards().begin()->first);
         // With this card the server is no longer empty, though all four synced cards are gone. A
         // guard that only looked for a count of zero would let the four deletions through.
         s.collection.add(memoryCard(QStringLiteral("new-1"), fieldsOf("Eve", "Moss")));
     },
     EmptiedSide::Side::Server, false},
    {"every_entry_deleted_here",
     [](Sides &s) {
         while (!s.book.all().empty())
             s.book.remove(s.book.all().front().id);
     },
     EmptiedSide::Side::Book, true},
    {"every_synced_entry_deleted_here_one_new",
     [](Sides &s) {
         while (!s.book.all().empty())
             s.book.remove(s.book.all().front().id);
         // The same on the book's side: one entry is there, but it is not one of the four that
         // were synced.
         s.book.add(fieldsOf("Eve", "Moss"));
     },
     EmptiedSide::Side::Book, false},
};

class EmptiedSideGuard : public ::testing::TestWithParam<Emptying> {};

// Every emptying is tried with three kinds of token, each with and without the use of tokens,
// which makes six runs on fresh sides. The refusal must not depend on how the server tells its
// changes.
TEST_P(EmptiedSideGuard, ChangesNothingUntilForced)
{
    for (const auto tokens :
         {MemoryCollection::Tokens::Counter, MemoryCollection::Tokens::OfContent, MemoryCollection::Tokens::None}) {
        for (const bool etagsOnly : {false, true}) {
            SCOPED_TRACE(testing::Message() << "tokens " << static_cast<int>(tokens) << ", etags only " << etagsOnly);
            Sides sides(tokens);
            ASSERT_NO_FATAL_FAILURE(seed(sides));
            GetParam().change(sides);
            const QStringList book = sides.bookSide();
            const QStringList server = sides.serverSide();
            // The rows are the record of what was synced. A refusal that dropped them would leave
            // a later sync unable to tell an emptied side from one that never held the cards.
            const auto rows = sides.state.rows().size();
            SyncOptions options;
            options.useSyncTokens = !etagsOnly;
            // The dry run must refuse just as the real one does. Both run before the snapshots are
            // compared, so neither may have touched the book, the server or the number of rows.
            for (const bool dryRun : {true, false}) {
                options.dryRun = dryRun;
                try {
                    sides.sync(options);
                    ADD_FAILURE() << "the sync went on";
                } catch (const EmptiedSide &refused) {
                    EXPECT_EQ(refused.side, GetParam().side);
                    EXPECT_EQ(refused.holdsNothing, GetParam().holdsNothing);
                    EXPECT_EQ(refused.synced, 4);
                    EXPECT_EQ(refused.wouldDelete, 4);
                }
            }
            EXPECT_EQ(sides.bookSide(), book);
            EXPECT_EQ(sides.serverSide(), server);
            EXPECT_EQ(sides.state.rows().size(), rows);
            options.dryRun = false;
            options.forceDelete = true;
            const SyncReport forced = sides.sync(options);
            // The four deletions all fall on the side that was not emptied, so the sum serves for
            // both directions. Where Eve was added she is new and has to cross over, which
            // converged() checks.
            EXPECT_EQ(forced.deletedHere + forced.deletedThere, 4);
            EXPECT_TRUE(converged(sides));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Emptyings, EmptiedSideGuard, ::testing::ValuesIn(kEmptyings),
                         [](const auto &row) { return std::string(row.param.name); });

// The guard is about a side with none of its synced cards left. Here the server still has Bo, Cy
// and Di, and the book Ann, Cy and Di, so each single deletion is carried across without force.
TEST(SyncEngine, ADeletionOfSomeCardsIsNoEmptying)
{
    Sides sides;
    ASSERT_NO_FATAL_FAILURE(seed(sides));
    sides.collection.drop(sides.hrefNamed("Ann"));
    sides.book.remove(sides.entryNamed("Bo")->id);
    const SyncReport report = sides.sync();
    EXPECT_EQ(report.deletedHere, 1);
    EXPECT_EQ(report.deletedThere, 1);
    EXPECT_TRUE(converged(sides));
}

// -- the token kept --

TEST(SyncEngine, AfterAResetTheNextSyncRefusesOrPutsTheCardsBackNeverNothing)
{
    // A token that names the members: an empty address book made anew gives the token the
    // collection had when it was empty, before the first sync's uploads.
    for (const auto tokens : {MemoryCollection::Tokens::Counter, MemoryCollection::Tokens::OfContent}) {
        SCOPED_TRACE(static_cast<int>(tokens));
        Sides sides(tokens);
        sides.book.add(fieldsOf("Ann", "Lee"));
        sides.book.add(fieldsOf("Bo", "Ek"));
        sides.sync(); // uploads only
        sides.collection.reset();
        EXPECT_THROW(sides.sync(), EmptiedSide);
        // Put back: entries the book has again, uploaded as new cards.
        SyncOptions forced;
        forced.forceDelete = true;
        sides.collection.add(memoryCard(QStringLiteral("cy-1"), fieldsOf("Cy", "Ray")));
        sides.sync(forced);
        EXPECT_TRUE(converged(sides));
    }
}

// A server that answers a token by comparing the members then and now leaves out a card made
// and deleted since: a token from before the sync's own uploads hides their deletion for good.
TEST(SyncEngine, ACardUploadedAndThenDeletedThereIsDeletedHere)
{
    // Suppose the token kept were from before the uploads, when the collection was empty.
    // Comparing that with the members now gives Bo, Cy, Di and Eve as new and says nothing of Ann,
    // who is in neither set, so she would stay in the book. Only a token given after the uploads
    // has her among its members and can report her gone.
    Sides sides(MemoryCollection::Tokens::OfContent);
    ASSERT_NO_FATAL_FAILURE(seed(sides)); // uploads only
    sides.changeThere("Bo", 3, QStringLiteral("Malmo"));
    sides.collection.add(memoryCard(QStringLiteral("eve-1"), fieldsOf("Eve", "Moss")));
    sides.collection.drop(sides.hrefNamed("Ann"));
    const SyncReport report = sides.sync();
    EXPECT_EQ(report.deletedHere, 1);
    EXPECT_TRUE(converged(sides));
}

TEST(SyncEngine, AChangeByAnotherClientDuringTheSyncIsFoundByTheNext)
{
    Sides sides;
    ASSERT_NO_FATAL_FAILURE(seed(sides));
    // Gives the sync exactly one card to put, which is the moment the other client's change is
    // hung on.
    editHere(sides, 3, "Bergen");
    // Right after the sync's PUT another client changes Bo: the token at the end names it.
    sides.faults.revive();
    bool changedMeanwhile = false;
    SyncReport report;
    {
        // Passes every call on to the real collection and adds one thing: after the first put,
        // Bo's card changes on the server as if by another client. The sync itself sees an
        // ordinary collection.
        struct Meddling final : SyncCollection {
            explicit Meddling(Sides &s, bool &done)
                : sides(s)
                , changed(done)
            {
            }
            RemoteListing changesSince(const QString &token, bool useTokens) override
            {
                return sides.collection.changesSince(token, useTokens);
            }
            std::optional<RemoteListing> everything(std::vector<RemoteCard> &cards) override
            {
                return sides.collection.everything(cards);
            }
            std::vector<RemoteCard> fetch(const QStringList &hrefs, int batch) override
            {
                return sides.collection.fetch(hrefs, batch);
            }
            WriteOutcome put(const QString &href, const QByteArray &card, const QString &etag,
                             QString *newEtag) override
            {
                // The sync's own write goes first, so Bo's change falls after the listing the sync
                // began with and before its end.
                const WriteOutcome outcome = sides.collection.put(href, card, etag, newEtag);
                // Only the first put sets this off; a repeat would give the next sync a change
                // this test does not mean to make.
                if (!changed) {
                    changed = true;
                    sides.changeThere("Bo", 3, QStringLiteral("Malmo"));
                }
                return outcome;
            }
            WriteOutcome remove(const QString &href, const QString &etag) override
            {
                return sides.collection.remove(href, etag);
            }
            QString hrefFor(const QString &uid) const override { return sides.collection.hrefFor(uid); }
            Sides &sides;
            bool &changed;
        } meddling(sides, changedMeanwhile);
        // Called directly because Sides::sync() would use the plain collection and leave the
        // meddling out.
        report = syncWithCollection(sides.book, sides.state, meddling, {});
    }
    EXPECT_EQ(report.up, 1);
    // Bo must come down now. Had the first sync kept a token covering his change without fetching
    // the card, this would be 0 and the change would never reach the book.
    EXPECT_EQ(sides.sync().down, 1);
    EXPECT_EQ(text(sides.entryNamed("Bo")->fields).toStdString(), "Bo|Ek|2 Elm St|Malmo|");
    EXPECT_TRUE(converged(sides));
}

TEST(SyncEngine, TheTokenKeptIsOneGivenAfterTheSyncsOwnWrites)
{
    for (const bool etagOnPut : {true, false}) {
        SCOPED_TRACE(etagOnPut);
        Sides sides;
        // Set before the seed, because its uploads already depend on it. A server need not return
        // an ETag for a PUT, and the state must end up with the right one in either case.
        sides.collection.etagOnPut = etagOnPut;
        ASSERT_NO_FATAL_FAILURE(seed(sides));
        editHere(sides, 3, "Bergen");
        sides.sync();
        // Nothing the sync wrote comes back as news: the next sync asks nothing more than the
        // changes and one known card (a token that hides an address book made anew).
        sides.faults.revive();
        const SyncReport again = syncWithCollection(sides.book, sides.state, sides.collection, {});
        EXPECT_TRUE(nothingDone(again));
        // The exact list is compared, so a write, a full listing or a second fetch in an idle sync
        // fails here even if it changes no card.
        EXPECT_EQ(sides.faults.log().join(u", ").toStdString(), "sync-collection, addressbook-multiget");
        EXPECT_TRUE(converged(sides));
    }
}

// -- a fault or a kill at every step --

// One sync that does every kind of action at once.
void mixedChanges(Sides &sides)
{
    // By the rules of the decision table Cy, Di and Ida disappear and the other seven remain, Jo
    // without any change. With Kim, Lou, Max and Ned both sides should end with 11 cards.
    for (const char *name : {"Ann", "Bo", "Cy", "Di", "Eli", "Fay", "Gus", "Hal", "Ida", "Jo"})
        sides.book.add(fieldsOf(name, "Base", "1 Road", "Town"));
    sides.sync();
    editHere(sides, 3, "Bergen");                        // Ann: changed here
    sides.changeThere("Bo", 3, QStringLiteral("Malmo")); // changed there
    sides.collection.drop(sides.hrefNamed("Cy"));        // deleted there
    sides.book.remove(sides.entryNamed("Di")->id);       // deleted here
    sides.book.edit(sides.entryNamed("Eli")->id, 2, QStringLiteral("2 Lane"));
    sides.changeThere("Eli", 3, QStringLiteral("Vaasa")); // both, other fields
    sides.book.edit(sides.entryNamed("Fay")->id, 3, QStringLiteral("Espoo"));
    sides.changeThere("Fay", 3, QStringLiteral("Kotka")); // both, the same field
    sides.book.edit(sides.entryNamed("Gus")->id, 3, QStringLiteral("Lahti"));
    sides.collection.drop(sides.hrefNamed("Gus")); // changed here, deleted there
    sides.changeThere("Hal", 3, QStringLiteral("Oulu"));
    sides.book.remove(sides.entryNamed("Hal")->id); // deleted here, changed there
    sides.collection.drop(sides.hrefNamed("Ida"));
    sides.book.remove(sides.entryNamed("Ida")->id);     // deleted on both
    sides.book.add(fieldsOf("Kim", "New", "", "Here")); // new here
    sides.book.add(fieldsOf("Lou", "New", "", "Here"));
    sides.collection.add(memoryCard(QStringLiteral("max-1"), fieldsOf("Max", "New", "", "There")));
    sides.collection.add(memoryCard(QStringLiteral("ned-1"), fieldsOf("Ned", "New", "", "There")));
}

// An uncut run first gives the number of steps and the cards to end with. Then each step is cut
// once by a fault and once by a kill, each time on sides built afresh with the same changes.
TEST(SyncEngine, AFaultOrAKillAtEveryStepIsCompletedByTheNextSync)
{
    for (const bool etagOnPut : {true, false}) {
        for (const bool etagsOnly : {false, true}) {
            SCOPED_TRACE(testing::Message() << "ETag on PUT " << etagOnPut << ", ETags only " << etagsOnly);
            SyncOptions options;
            options.useSyncTokens = !etagsOnly;
            Sides clean;
            clean.collection.etagOnPut = etagOnPut;
            ASSERT_NO_FATAL_FAILURE(mixedChanges(clean));
            clean.sync(options);
            const int steps = clean.faults.steps();
            std::cout << steps << " steps, each cut by a fault and by a kill\n";
            ASSERT_TRUE(converged(clean));
            // Keeps the test from passing on nothing: with a count of 0 the loop below would not
            // run at all. At the least allowed count, 21, the four settings make 168 cut runs.
            ASSERT_GT(steps, 20);
            for (const bool kill : {false, true})
                for (int step = 1; step <= steps; ++step) {
                    SCOPED_TRACE(testing::Message() << (kill ? "kill" : "fault") << " at step " << step);
                    Sides sides;
                    sides.collection.etagOnPut = etagOnPut;
                    ASSERT_NO_FATAL_FAILURE(mixedChanges(sides));
                    // Planted after mixedChanges(), which runs a sync of its own and would
                    // otherwise clear the fault by reviving the sides.
                    sides.faults.plant(step, kill);
                    // A fault may be got round (an unknown token's error is answered by the whole
                    // listing); a kill never is.
                    try {
                        // Not sides.sync(), which would revive first and so never meet the planted
                        // step.
                        syncWithCollection(sides.book, sides.state, sides.collection, options);
                        EXPECT_FALSE(kill) << "the sync went on after it was killed";
                    } catch (const Failure &) {
                    }
                    sides.sync(options);
                    ASSERT_TRUE(converged(sides));
                    // Nothing lost, nothing doubled: the same cards as the sync never cut. (A UID
                    // made anew for an entry may differ; the fields must not.)
                    const auto fieldsOnly = [](QStringList all) {
                        // Cuts the line at its first space only, so spaces within an address stay:
                        // "max-1 Max|New||There|" becomes "Max|New||There|". The lines were
                        // ordered by UID and have to be sorted again without it.
                        for (QString &line : all)
                            line = line.section(u' ', 1);
                        all.sort();
                        return all;
                    };
                    // Comparing the server's side is enough, since converged() has just shown that
                    // the book holds the same.
                    ASSERT_EQ(fieldsOnly(sides.serverSide()), fieldsOnly(clean.serverSide()));
                    EXPECT_TRUE(nothingDone(sides.sync(options)));
                }
        }
    }
}

// A new card on the server and a kill at a random step of the sync that brings it down: the
// next sync brings every card into the book.
TEST(SyncEngine, EveryCardComesDownWhereverASyncIsKilled)
{
    // Printed and repeated in each trace so that a failing run can be played again by putting the
    // number in place of the generated one.
    const quint32 randomSeed = QRandomGenerator::global()->generate();
    std::cout << "seed " << randomSeed << '\n';
    QRandomGenerator random(randomSeed);
    for (int trial = 0; trial < 500; ++trial) {
        SCOPED_TRACE(testing::Message() << "seed " << randomSeed << ", trial " << trial);
        Sides sides;
        ASSERT_NO_FATAL_FAILURE(seed(sides));
        // From 1 to 4 cards. They differ only in their UIDs, new-0 to new-3, so taking equal
        // fields for the same person would show as missing entries.
        const int cards = 1 + random.bounded(4);
        for (int c = 0; c < cards; ++c)
            sides.collection.add(memoryCard(QStringLiteral("new-%1").arg(c), fieldsOf("New", "Card", "", "There")));
        // The kill falls on step 1 to 12. If the sync is over before that step it simply ends
        // uncut, so nothing is asserted about whether it was stopped.
        sides.faults.plant(1 + random.bounded(12), true);
        try {
            syncWithCollection(sides.book, sides.state, sides.collection, {});
        } catch (const Failure &) {
        }
        sides.sync();
        // An exact count finds a card lost as well as one brought down twice: with 3 new cards the
        // book must hold 7 entries.
        ASSERT_EQ(sides.book.all().size(), static_cast<std::size_t>(4 + cards));
        ASSERT_TRUE(converged(sides));
    }
}

// -- random batches of changes on both sides --

void randomBatch(Sides &sides, QRandomGenerator &random)
{
    // A short list on purpose of chance: equal names and equal values on both sides turn up often.
    // The bound in `word` has to match the number of words, 9.
    static const char *const kWords[] = {"Oslo", "Lund", "Turku", "Pori", "Vaasa", "Kemi", "Lee", "Ek", "Moss"};
    const auto word = [&] { return QString::fromLatin1(kWords[random.bounded(9)]); };
    const int changes = 1 + random.bounded(6);
    for (int i = 0; i < changes; ++i) {
        // Picks one of six kinds of change: add, edit or delete in the book, then the same on the
        // server. A kind whose condition fails does nothing on that turn, as a deletion with only
        // two entries left, so a batch may make fewer changes than it drew.
        const int what = random.bounded(6);
        const auto &entries = sides.book.all();
        const auto &cards = sides.collection.cards();
        // An empty book gets an entry whatever was drawn, so the branches below can pick from it
        // without asking for a random number under 0.
        if (what == 0 || entries.empty()) {
            sides.book.add({word(), word(), QString(), word(), QString()});
        } else if (what == 1) {
            const BookEntry &entry = entries[random.bounded(static_cast<quint32>(entries.size()))];
            sides.book.edit(entry.id, random.bounded(5), word());
        } else if (what == 2 && entries.size() > 2) {
            sides.book.remove(entries[random.bounded(static_cast<quint32>(entries.size()))].id);
        } else if (what == 3) {
            sides.collection.add(memoryCard(QStringLiteral("phone-%1").arg(random.generate()),
                                            {word(), word(), QString(), word(), QString()}));
        } else if (what == 4 && !cards.empty()) {
            // The cards are kept in a map, which has no access by position, so the iterator is
            // moved forward by the drawn number.
            auto card = cards.begin();
            std::advance(card, random.bounded(static_cast<quint32>(cards.size())));
            EntryValues fields = fieldsOfCard(card->second.card);
            fields[random.bounded(5)] = word();
            sides.collection.change(card->first, cardWithFields(card->second.card, fields));
        } else if (what == 5 && cards.size() > 2) {
            auto card = cards.begin();
            std::advance(card, random.bounded(static_cast<quint32>(cards.size())));
            sides.collection.drop(card->first);
        }
    }
}

// Makes 2 × 20 × 15 = 600 syncs. The sides live through all 15 batches of a trial, so each sync
// starts from the rows, ETags and token the one before it left, and an error in them can show in a
// later batch.
TEST(SyncEngine, RandomBatchesOnBothSidesConvergeAfterEverySync)
{
    const quint32 seed = QRandomGenerator::global()->generate();
    std::cout << "seed " << seed << '\n';
    QRandomGenerator random(seed);
    for (const bool etagsOnly : {false, true}) {
        for (int trial = 0; trial < 20; ++trial) {
            Sides sides;
            SyncOptions options;
            options.useSyncTokens = !etagsOnly;
            options.forceDelete = true; // the batches may delete every card of a small book
            for (int batch = 0; batch < 15; ++batch) {
                SCOPED_TRACE(testing::Message() << "seed " << seed << ", ETags only " << etagsOnly << ", trial "
                                                << trial << ", batch " << batch);
                randomBatch(sides, random);
                sides.sync(options);
                // Stops at the first difference, because every later batch would build on sides
                // that already disagree.
                ASSERT_TRUE(converged(sides));
            }
        }
    }
}

} // namespace
