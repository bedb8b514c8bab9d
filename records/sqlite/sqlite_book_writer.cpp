/*
 * Appends entries and their cards to an existing SQLite book, or changes the cards alone, each
 * call in one transaction. open() makes the connection and the constructor puts denyStoredSql on
 * it, so the statements that append() and replaceCards() prepare pass through it. When it refuses
 * one, it leaves the name of the trigger or view in deniedTrigger_ and the prepare fails; append()
 * clears that name first and looks at it afterwards to choose its message.
 */
#include "records/sqlite/sqlite_book_writer.h"

#include "base/failure.h"
#include "records/sqlite/sqlite_cards.h"
#include "records/sqlite/sqlite_connection.h"
#include "records/sqlite/sqlite_transaction.h"

#include <QFile>
#include <QFileInfo>

#include <string_view>

namespace {

constexpr int kBusyTimeoutMs = 5000;

// ID is left out, so SQLite assigns it and insertAll reads it back for the card; parameter f + 1
// takes field f.
const char *const kInsert = "INSERT INTO Addresses (FirstName, LastName, Address, City, StateOrProvince) "
                            "VALUES (?1, ?2, ?3, ?4, ?5)";

// The reason is followed by "Nothing was stored.", so it needs a full stop of its own: "disk full"
// gains one, "disk full." stays as it is.
QString sentence(const QString &reason)
{
    return reason.endsWith(u'.') ? reason : reason + u'.';
}

// The fourth name is the innermost trigger or view behind the access; our own statements name
// neither, so anything that carries one comes from SQL stored in the file.
int denyStoredSql(void *deniedTrigger, int action, const char *, const char *, const char *, const char *inner)
{
    if (!inner)
        return SQLITE_OK;
    if (action == SQLITE_SELECT || action == SQLITE_READ)
        return SQLITE_OK; // a view's own reads are harmless; only its writes would run stored SQL
    *static_cast<QString *>(deniedTrigger) = QString::fromUtf8(inner);
    return SQLITE_DENY;
}

} // namespace

std::unique_ptr<SqliteBookWriter> SqliteBookWriter::open(const QString &name)
{
    if (!QFileInfo(name).isFile())
        throw Failure(QStringLiteral("The address book %1 does not exist.").arg(quoted(name)));
    SqliteDb db;
    try {
        db = openSqlite(name,
                        {SQLITE_OPEN_READWRITE, StoredSql::UnderAuthorizer, std::chrono::milliseconds(kBusyTimeoutMs)});
    } catch (const SqliteFailure &failure) {
        throw Failure(
            QStringLiteral("The address book %1 could not be opened: %2.").arg(quoted(name), failure.message()));
    }
    sqlite3 *raw = db.get();
    // A committed import must survive a crash or a power cut, as a stored entry does.
    execute(raw, "PRAGMA synchronous=FULL",
            QStringLiteral("The address book %1 could not be opened").arg(quoted(name)));
    return std::unique_ptr<SqliteBookWriter>(new SqliteBookWriter(std::move(db), name));
}

SqliteBookWriter::SqliteBookWriter(SqliteDb db, QString name)
    : db_(std::move(db))
    , name_(std::move(name))
{
    // SQLite keeps this pointer with the connection, so the object must stay at its address;
    // open() hands it out on the heap.
    sqlite3_set_authorizer(db_.get(), denyStoredSql, &deniedTrigger_);
}

void SqliteBookWriter::append(const std::vector<Utf8Entry> &entries, const EntryCards &cards, Into into)
{
    // A name left by an earlier call would otherwise be blamed for this one's failure.
    deniedTrigger_.clear();
    try {
        Transaction transaction(db_.get(), QString());
        insertAll(entries, cards, into);
        transaction.commit();
    } catch (const Failure &failure) {
        if (!deniedTrigger_.isEmpty())
            throw Failure(QStringLiteral("The address book %1 holds the trigger %2, which would run SQL stored in "
                                         "the file; entries are not appended to such a book. Nothing was stored.")
                              .arg(quoted(name_), quoted(deniedTrigger_)));
        throw Failure(QStringLiteral("The address book %1 took no entries: %2 Nothing was stored.")
                          .arg(quoted(name_), sentence(failure.message())));
    }
}

void SqliteBookWriter::replaceCards(const std::map<std::int64_t, std::optional<QString>> &cards)
{
    if (cards.empty())
        return;
    deniedTrigger_.clear();
    try {
        Transaction transaction(db_.get(), QString());
        // The table is made only when there is a card to store: a map that just removes the card
        // of ID 7 leaves a book without the table as it was.
        if (std::any_of(cards.begin(), cards.end(), [](const auto &card) { return card.second.has_value(); }))
            ensureSqliteCardTable(db_.get());
        if (hasSqliteCardTable(db_.get())) {
            // A card whose entry is gone is skipped without an error; if stored, it could attach
            // itself to a later entry given the same ID.
            Statement insertCard(db_.get(), R"(INSERT OR REPLACE INTO "Address Cards" (ID, Card)
                                               SELECT ?1, ?2 WHERE EXISTS (SELECT 1 FROM Addresses WHERE ID = ?1))");
            Statement dropCard(db_.get(), R"(DELETE FROM "Address Cards" WHERE ID = ?1)");
            for (const auto &[id, card] : cards) {
                Statement &statement = card ? insertCard : dropCard;
                statement.reset();
                statement.bindInt(1, id);
                if (card)
                    statement.bindText(2, *card);
                statement.step();
            }
        }
        transaction.commit();
    } catch (const Failure &failure) {
        throw Failure(QStringLiteral("The address book %1 did not keep the cards: %2 Nothing was stored.")
                          .arg(quoted(name_), sentence(failure.message())));
    }
}

void SqliteBookWriter::insertAll(const std::vector<Utf8Entry> &entries, const EntryCards &cards, Into into)
{
    // Asked inside the append's transaction, whose write lock keeps another program from adding an
    // entry between this look and the inserts.
    if (into == Into::EmptyBook) {
        Statement any(db_.get(), "SELECT EXISTS (SELECT 1 FROM Addresses)");
        if (any.step() && sqlite3_column_int(any.get(), 0) != 0)
            throw Failure(QStringLiteral("it already holds entries, and only a new or empty book is filled"));
    }
    QByteArray cardBytes; // a card as UTF-8, outliving the statement it is bound to
    Statement insert(db_.get(), kInsert);
    // Both stay empty when the book has no card table, which the test of dropCard below relies on;
    // insertCard needs no test, as a single card with a value has already made the table.
    Statement insertCard;
    Statement dropCard;
    if (std::any_of(cards.begin(), cards.end(), [](const std::optional<QString> &card) { return card.has_value(); }))
        ensureSqliteCardTable(db_.get());
    if (hasSqliteCardTable(db_.get())) {
        insertCard = Statement(db_.get(), kSqliteInsertCard);
        dropCard = Statement(db_.get(), R"(DELETE FROM "Address Cards" WHERE ID = ?1)");
    }
    // cards may be shorter than entries, even empty: with three entries and one card, e = 1 and e
    // = 2 go to the branch that drops a leftover card.
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const Utf8Entry &entry = entries[e];
        insert.reset();
        // An absent field is stored as NULL, distinct from an empty text; binding the NULL also
        // clears the previous entry's value, which a reset alone keeps.
        for (std::size_t f = 0; f < kFieldCount; ++f) {
            const int column = static_cast<int>(f) + 1;
            if (entry[f])
                insert.bindUtf8(column, *entry[f]);
            else
                insert.bindNull(column);
        }
        insert.step();
        // A card that a program from before cards left behind at a reused ID gives way to this
        // entry's own, or goes.
        if (e < cards.size() && cards[e]) {
            insertCard.reset();
            // Read before the card's own insert sets the same counter; at this point it holds the
            // ID just given to the entry.
            insertCard.bindInt(1, sqlite3_last_insert_rowid(db_.get()));
            // Bound as it is, not copied once more: the bytes outlive the step.
            cardBytes = cards[e]->toUtf8();
            insertCard.bindUtf8(2, std::string_view(cardBytes.constData(), static_cast<std::size_t>(cardBytes.size())));
            insertCard.step();
        } else if (dropCard) {
            dropCard.reset();
            dropCard.bindInt(1, sqlite3_last_insert_rowid(db_.get()));
            dropCard.step();
        }
    }
}
