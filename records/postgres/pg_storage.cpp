#include "records/postgres/pg_storage.h"

#include "base/failure.h"
#include "records/postgres/pg_book_schema.h"
#include "records/postgres/pg_pipeline.h"
#include "records/postgres/pg_refusal.h"
#include "records/postgres/pg_transaction.h"
#include "records/stored_text.h"
#include "records/view_definition.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

constexpr std::size_t kPageSize = 8192;
// A walk looks for notices this often.
constexpr std::chrono::milliseconds kNoticeInterval{50};

// The order matters: lockAndRead takes column f of the answer as field f.
constexpr char kAllFields[] = R"("FirstName"::text, "LastName"::text, "Address"::text, "City"::text,
                                 "StateOrProvince"::text)";
constexpr char kInsert[] = R"(INSERT INTO "Addresses" ("FirstName", "LastName", "Address", "City", "StateOrProvince")
                              VALUES ($1, $2, $3, $4, $5) RETURNING "ID"::bigint)";

QString sentence(const QString &reason)
{
    return reason.endsWith(u'.') ? reason : reason + u'.';
}

QByteArray column(std::size_t field)
{
    return QByteArray("\"") + kEntryFields[field].dataField + '"';
}

std::optional<QByteArray> param(const FieldValue &value)
{
    if (!value)
        return std::nullopt;
    return value->toUtf8();
}

QByteArray number(std::int64_t value)
{
    return QByteArray::number(static_cast<qlonglong>(value));
}

// The query that reads `fields` of the entries `keys`, by ascending ID; field f of `fields` is
// the column after those of the fields before it.
std::pair<QByteArray, PgParams> pageQuery(std::span<const std::int64_t> keys, const std::bitset<kFieldCount> &fields,
                                          int longValueBytes, int headCharacters)
{
    // Column names come from the fixed field table, never from input.
    // A long value comes by its start, and the last column says whether the row holds one
    // (octet_length reads only a value's header).
    QByteArray select = R"(SELECT "ID"::bigint)";
    // Starts as false so that each field can add its OR term; coalesce keeps a NULL value from
    // turning the whole flag NULL.
    QByteArray anyLong = "false";
    const QByteArray longBytes = QByteArray::number(longValueBytes);
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        if (!fields[f])
            continue;
        const QByteArray value = column(f) + "::text";
        // Column 0 is the ID, then come the wanted fields in index order, then the flag. With
        // fields 0 and 3 wanted, they are columns 1 and 2 and the flag is column 3. keepPage reads
        // by this layout, so the two change together.
        select += ", CASE WHEN octet_length(" + value + ") > " + longBytes + " THEN left(" + value + ", "
                  + QByteArray::number(headCharacters) + ") ELSE " + value + " END";
        anyLong += " OR coalesce(octet_length(" + value + ") > " + longBytes + ", false)";
    }
    select += ", " + anyLong + R"( FROM "Addresses" )";
    const std::int64_t low = keys.front();
    const std::int64_t high = keys.back();
    // Keys that lie close together are read as a range, which may bring rows not asked for;
    // keepPage skips those. Keys 10, 12 and 15 span 5, below 4 * 3 = 12, so a range is used; 10
    // and 500 span 490, above 8, so they are listed.
    if (std::is_sorted(keys.begin(), keys.end()) && static_cast<std::uint64_t>(high - low) < 4 * keys.size())
        return {select + R"(WHERE "ID" BETWEEN $1 AND $2 ORDER BY "ID")", {number(low), number(high)}};
    QByteArray array = "{";
    for (const std::int64_t key : keys)
        array += number(key) + ',';
    array.back() = '}';
    return {select + R"(WHERE "ID" = ANY($1::bigint[]) ORDER BY "ID")", {array}};
}

// Row `r` of `result` (its ID, then the five fields as text) as the bytes the server gives;
// bytes that are no UTF-8 go on as value() decodes them, kept in `mended`.
Utf8Entry scannedEntry(const PGresult *result, int r, std::array<QByteArray, kFieldCount> &mended)
{
    Utf8Entry entry;
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        const int c = static_cast<int>(f) + 1;
        if (PQgetisnull(result, r, c))
            continue;
        entry[f] = scannedUtf8(PQgetvalue(result, r, c), PQgetlength(result, r, c), mended[f]);
    }
    return entry;
}

// The view every new book gets, as the server prints it, its white space collapsed: every entry
// of the table, each value as stored, in ID order.
constexpr std::string_view kPlainView =
    R"(SELECT "Addresses"."ID", "Addresses"."FirstName", "Addresses"."LastName", "Addresses"."Address", )"
    R"("Addresses"."City", "Addresses"."StateOrProvince" FROM "Addresses" ORDER BY "Addresses"."ID";)";

} // namespace

// One server transaction: the row is locked with FOR UPDATE, so what is read is what the update
// changes.
class PgStorage::Store final : public StoreTransaction {
public:
    explicit Store(PGconn *conn)
        : conn_(conn)
        , transaction_(conn)
    {
    }

    // Nullopt means the row is no longer there. Otherwise it stays locked until the transaction
    // ends, so no other user can change or delete it between this read and the update.
    std::optional<EntryValues> lockAndRead(std::int64_t key) override
    {
        const QByteArray sql = QByteArray("SELECT ") + kAllFields + R"( FROM "Addresses" WHERE "ID" = $1 FOR UPDATE)";
        const PgResult stored = pgExec(conn_, sql.constData(), {number(key)});
        if (PQntuples(stored.get()) != 1)
            return std::nullopt;
        EntryValues values;
        for (std::size_t f = 0; f < kFieldCount; ++f)
            values[f] = pgText(stored.get(), 0, static_cast<int>(f));
        return values;
    }

    std::int64_t insert(const EntryValues &values) override
    {
        PgParams params;
        for (const FieldValue &value : values)
            params.push_back(param(value));
        const PgResult inserted = pgExec(conn_, kInsert, params, true);
        return pgInt8(inserted.get(), 0, 0);
    }

    // Writes the typed fields only, so another user's changes to the other columns stay. At least
    // one field must be typed, since the SET list cannot be empty.
    void update(std::int64_t key, const std::array<bool, kFieldCount> &typed,
                const std::array<QString, kFieldCount> &values) override
    {
        QByteArray update = "UPDATE \"Addresses\" SET ";
        PgParams params;
        for (std::size_t f = 0; f < kFieldCount; ++f) {
            if (!typed[f])
                continue;
            params.push_back(values[f].toUtf8());
            // The number of parameters so far is also the placeholder's number. With fields 1 and
            // 3 typed, they become $1 and $2, and the key follows as $3.
            update += (params.size() > 1 ? ", " : "") + column(f) + " = $" + QByteArray::number(params.size());
        }
        params.push_back(number(key));
        update += " WHERE \"ID\" = $" + QByteArray::number(params.size());
        pgExec(conn_, update.constData(), params);
    }

    void remove(std::int64_t key) override
    {
        pgExec(conn_, R"(DELETE FROM "Addresses" WHERE "ID" = $1)", {number(key)});
    }

    void commit() override { transaction_.commit(); }

private:
    PGconn *conn_;
    PgTransaction transaction_;
};

PgStorage::PgStorage(QString uri, QString shownName, MissingBook missing)
    : uri_(std::move(uri))
    , shownName_(std::move(shownName))
    , missing_(missing)
{
    connect();
}

PgStorage::~PgStorage() = default;

const BookStorage::Wording &PgStorage::wording() const
{
    static const Wording words{
        QStringLiteral("another user"),
        QStringLiteral("This entry was deleted by another user of the address book."),
        Wording::ReadOnlyRefusal::Failure,
    };
    return words;
}

QString PgStorage::readOnlyWhy() const
{
    return readOnly_ ? QStringLiteral("the address book %1 is open read-only").arg(quoted(shownName_)) : QString();
}

void PgStorage::connect()
{
    notifier_.reset();
    batch_.reset();
    ahead_ = {};
    const bool again = conn_ != nullptr;
    conn_ = connectToBook(uri_);
    if (PQstatus(conn_.get()) != CONNECTION_OK) {
        if (again)
            throw Failure(QStringLiteral("The connection to the server of the address book %1 is lost and could not "
                                         "be made again (%2). Nothing was changed; try again later.")
                              .arg(quoted(shownName_), pgError(conn_.get())));
        throw Failure(connectionRefused(shownName_, conn_.get()));
    }
    try {
        // No statement keeps the window waiting longer than this, whatever another user holds.
        pgExec(conn_.get(), "SELECT set_config('statement_timeout', '10s', false), "
                            "set_config('lock_timeout', '5s', false)");
        const PgBookSchema schema = prepareBookSchema(conn_.get(), shownName_, missing_);
        readOnly_ = schema.readOnly;
        readOnlyReason_ = schema.readOnlyReason;
        channel_ = pgIdentifier(conn_.get(), schema.channel);
        pgExec(conn_.get(), ("LISTEN " + channel_).constData());
    } catch (const Failure &failure) {
        if (!connectionLost(conn_.get()))
            throw;
        throw Failure(QStringLiteral("The address book %1 could not be opened: %2")
                          .arg(quoted(shownName_), sentence(failure.message())));
    }
    listenForChanges();
}

void PgStorage::listenForChanges()
{
    if (!QCoreApplication::instance())
        return;
    batch_ = std::make_unique<QTimer>();
    batch_->setSingleShot(true);
    batch_->setInterval(kNoticeBatch);
    QObject::connect(batch_.get(), &QTimer::timeout, batch_.get(), [this] { tellChangesWaiting(); });
    notifier_ = std::make_unique<QSocketNotifier>(PQsocket(conn_.get()), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        // A running timer is not restarted, so a steady stream of notices cannot put off the
        // telling: it comes kNoticeBatch after the first.
        if (readNotices() && batch_ && !batch_->isActive())
            batch_->start();
    });
}

bool PgStorage::reconnectIfLost()
{
    if (conn_ && PQstatus(conn_.get()) == CONNECTION_OK)
        return false;
    connect();
    return true;
}

QString PgStorage::reason(const Failure &failure) const
{
    if (conn_ && connectionLost(conn_.get())) {
        return QStringLiteral("the connection to the server of the address book %1 was lost (%2). The next step "
                              "connects again.")
            .arg(quoted(shownName_), failure.message());
    }
    return sentence(failure.message());
}

std::vector<std::int64_t> PgStorage::keysOf(const char *sql, const PgParams &params) const
{
    const PgResult result = pgExec(idle(), sql, params, true);
    const int rows = PQntuples(result.get());
    std::vector<std::int64_t> keys;
    keys.reserve(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r)
        keys.push_back(pgInt8(result.get(), r, 0));
    return keys;
}

// No ORDER BY: the keys come in the order the view gives, so a page's keys need not ascend, and
// pageQuery and keepPage allow for that.
std::vector<std::int64_t> PgStorage::readKeys()
{
    return keysOf(R"(SELECT "ID"::bigint FROM "Addresses Query")");
}

std::vector<std::int64_t> PgStorage::readKeysAfter(std::int64_t mark)
{
    return keysOf(R"(SELECT "ID"::bigint FROM "Addresses Query" WHERE "ID" > $1)", {number(mark)});
}

std::chrono::milliseconds PgStorage::lookInterval() const
{
    return kNoticeInterval;
}

// Takes in what has arrived without waiting for more, though a read-ahead still under way is
// waited for first. True when a notice came from another connection.
bool PgStorage::readNotices()
{
    if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK)
        return false;
    if (!PQconsumeInput(idle()) || PQstatus(conn_.get()) != CONNECTION_OK) {
        notifier_.reset(); // a closed socket stays readable; the next operation connects again
        return false;
    }
    bool heard = false;
    const int ownPid = PQbackendPID(conn_.get());
    while (PGnotify *notice = PQnotifies(conn_.get())) {
        // A listening connection is also told of its own changes, which are not another user's.
        if (notice->be_pid != ownPid) {
            const QByteArray what(notice->extra);
            noted_.stale = true;
            noted_.added = noted_.added || what == "INSERT";
            noted_.removed = noted_.removed || what == "DELETE" || what == "TRUNCATE";
            heard = true;
        }
        PQfreemem(notice);
    }
    return heard;
}

BookStorage::Changes PgStorage::lookForChanges()
{
    readNotices();
    if (batch_)
        batch_->stop();
    // Clearing while handing over makes sure that each change is reported once.
    return std::exchange(noted_, Changes{});
}

std::unique_ptr<StoreTransaction> PgStorage::beginStore()
{
    // The answer to a read-ahead has to be collected before the transaction can begin. The store
    // keeps the bare connection pointer, so it must not outlive this connection.
    return std::make_unique<Store>(idle());
}

// The notifier goes before the connection whose socket it watches. An unanswered read-ahead needs
// no collecting, as its connection is closed.
void PgStorage::close()
{
    notifier_.reset();
    batch_.reset();
    ahead_ = {};
    pageRows_.clear();
    conn_.reset();
}

std::size_t PgStorage::pageLength(bool) const
{
    return kPageSize;
}

// Gives the connection, ready for a new statement. A refused read-ahead leaves ahead_.rows null,
// and fetchFields then reads the page itself.
PGconn *PgStorage::idle() const
{
    if (ahead_.inFlight) {
        ahead_.rows = pgCollect(conn_.get());
        ahead_.inFlight = false;
    }
    return conn_.get();
}

// Collects the answer before dropping it, since it would otherwise still stand in the way of the
// next statement.
void PgStorage::forgetReadAhead() const
{
    idle();
    ahead_.rows.reset();
    ahead_.keys.clear();
}

void PgStorage::readPage(std::span<const std::int64_t> keys, std::span<const std::int64_t> next) const
{
    pageKeys_.assign(keys.begin(), keys.end());
    pageRows_.assign(keys.size(), CachedRow{});
    pageHas_.reset();
    // The use of the last page foretells this one: when two or more fields were asked for there,
    // all are fetched, otherwise just the field used last. A walk down one column thus reads that
    // column alone.
    const FieldSet fields = pageAsked_.count() > 1 ? FieldSet().set() : FieldSet().set(lastField_);
    pageAsked_.reset();
    try {
        fetchFields(fields, next);
    } catch (const Failure &) {
        pageKeys_.clear();
        pageRows_.clear();
        throw;
    }
}

FieldValue PgStorage::value(std::size_t slot, std::size_t field) const
{
    const CachedRow &row = rowWith(slot, field);
    if (row.longBytes[field] == 0)
        return row.values[field];
    // Whole, for those that need it whole (a store's comparison, a print, an export).
    const PgResult whole = askAbout(column(field) + "::text", pageKeys_[slot]);
    if (PQntuples(whole.get()) != 1)
        throw Failure(QStringLiteral("The entry could not be read from the address book %1: it is no longer there.")
                          .arg(quoted(shownName_)));
    return pgText(whole.get(), 0, 0);
}

ValueStart PgStorage::valueStart(std::size_t slot, std::size_t field) const
{
    CachedRow &row = rowWith(slot, field);
    if (row.longBytes[field] == 0)
        return ValueStart::whole(row.values[field]);
    if (row.longUnits[field] == 0) {
        // In UTF-16 units, as the box counts: a character beyond the plane takes two.
        const QByteArray value = column(field) + "::text";
        // The key is $1 in askAbout, so the pattern is $2. A value of 10000 characters, two of
        // them beyond the plane, counts 10000 + 2 = 10002 units.
        const PgResult units = askAbout("(char_length(" + value + ") + regexp_count(" + value + ", $2))::bigint",
                                        pageKeys_[slot], {QByteArray(R"([\U00010000-\U0010FFFF])")});
        if (PQntuples(units.get()) != 1 || PQgetisnull(units.get(), 0, 0))
            throw Failure(QStringLiteral("The entry could not be read from the address book %1: it is no longer there.")
                              .arg(quoted(shownName_)));
        row.longUnits[field] = static_cast<qsizetype>(pgInt8(units.get(), 0, 0));
    }
    return {row.values[field], row.longUnits[field]};
}

// Loads the field if the page lacks it. The first field asked for is read alone; once a second is
// wanted, all the missing ones come in one query. Nothing is read ahead from here.
PgStorage::CachedRow &PgStorage::rowWith(std::size_t slot, std::size_t field) const
{
    pageAsked_.set(field);
    if (!pageHas_[field])
        fetchFields(pageAsked_.count() > 1 ? ~pageHas_ : FieldSet().set(field), {});
    lastField_ = field;
    return pageRows_[slot];
}

bool PgStorage::matches(std::size_t slot, std::size_t field, const SearchKeyword &keyword) const
{
    const CachedRow &row = rowWith(slot, field);
    if (row.longBytes[field] > 0 && static_cast<std::uint64_t>(row.longBytes[field]) > keyword.longestMatchingUtf8())
        return false; // too long to match: never asked for whole
    return keyword.matches(value(slot, field));
}

// The page query tells only that a row holds some long value, not which, so the length of each
// field is asked for here, one query per field.
void PgStorage::markLongValues(CachedRow &row, std::int64_t key, FieldSet fields) const
{
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        if (!fields[f])
            continue;
        const PgResult length = askAbout("octet_length(" + column(f) + "::text)::bigint", key);
        if (PQntuples(length.get()) == 1 && !PQgetisnull(length.get(), 0, 0)) {
            const std::int64_t bytes = pgInt8(length.get(), 0, 0);
            row.longBytes[f] = bytes > kLongValueBytes ? bytes : 0;
        }
    }
}

// Reads one expression about one entry; no row comes back when the entry is gone, which callers
// check. The key is $1, so `more` starts at $2. The expression enters the SQL as it is, so build
// it from column names, never from input.
PgResult PgStorage::askAbout(const QByteArray &expression, std::int64_t key, const PgParams &more) const
{
    PgParams params{number(key)};
    params.insert(params.end(), more.begin(), more.end());
    const QByteArray sql = "SELECT " + expression + R"( FROM "Addresses" WHERE "ID" = $1)";
    try {
        return pgExec(idle(), sql.constData(), params, true);
    } catch (const Failure &failure) {
        throw Failure(QStringLiteral("The entry could not be read from the address book %1: %2")
                          .arg(quoted(shownName_), sentence(failure.message())));
    }
}

void PgStorage::fetchFields(FieldSet fields, std::span<const std::int64_t> next) const
{
    if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK)
        throw Failure(QStringLiteral("The entry could not be read: the connection to the server of the address book "
                                     "%1 was lost. The next step connects again.")
                          .arg(quoted(shownName_)));
    // This comes before the test below, because it is what puts a read-ahead's rows into
    // ahead_.rows.
    PGconn *conn = idle();
    PgResult result;
    if (ahead_.rows && ahead_.fields == fields && ahead_.keys == pageKeys_) {
        result = std::move(ahead_.rows);
    } else {
        ahead_.rows.reset();
        const auto [sql, params] = pageQuery(pageKeys_, fields, kLongValueBytes, kValueHeadCharacters);
        try {
            result = pgExec(conn, sql.constData(), params, true);
        } catch (const Failure &failure) {
            throw Failure(QStringLiteral("The entry could not be read from the address book %1: %2")
                              .arg(quoted(shownName_), sentence(failure.message())));
        }
    }
    // A walk forward goes on to `next`: it is read meanwhile, from before this page's rows are
    // taken in.
    if (!next.empty()) {
        const auto [sql, params] = pageQuery(next, fields, kLongValueBytes, kValueHeadCharacters);
        ahead_.keys.assign(next.begin(), next.end());
        ahead_.fields = fields;
        ahead_.inFlight = pgSend(conn, sql.constData(), params, true);
    }
    keepPage(result.get(), fields);
    // Set only once the rows are in, so that columns whose reading failed are asked for again.
    pageHas_ |= fields;
}

void PgStorage::keepPage(const PGresult *result, FieldSet fields) const
{
    std::vector<std::pair<std::int64_t, std::size_t>> byKey; // (key, row of the page), by key
    byKey.reserve(pageKeys_.size());
    for (std::size_t i = 0; i < pageKeys_.size(); ++i)
        byKey.emplace_back(pageKeys_[i], i);
    if (!std::is_sorted(pageKeys_.begin(), pageKeys_.end()))
        std::sort(byKey.begin(), byKey.end());
    std::vector<bool> seen(pageKeys_.size(), false);
    const int rows = PQntuples(result);
    auto at = byKey.begin();
    for (int r = 0; r < rows; ++r) {
        // The rows come by ascending ID too, so one pass merges them with the page.
        const std::int64_t id = pgInt8(result, r, 0);
        // With page keys 5 and 9 and rows 5, 7 and 9, row 7 moves `at` on to 9 and is skipped,
        // then row 9 meets it.
        while (at != byKey.end() && at->first < id)
            ++at;
        if (at == byKey.end())
            break;
        if (at->first != id)
            continue; // added by another user since the key set was read
        CachedRow &row = pageRows_[at->second];
        int column = 1;
        for (std::size_t f = 0; f < kFieldCount; ++f) {
            if (fields[f]) {
                row.values[f] = pgText(result, r, column++);
                row.longBytes[f] = 0;
                row.longUnits[f] = 0;
            }
        }
        // After the loop `column` stands on the flag behind the fields. Asking for the lengths
        // also collects a read-ahead just sent; `result` is separate and stays valid.
        if (*PQgetvalue(result, r, column) != 0) // a bool in binary form
            markLongValues(row, id, fields);
        seen[at->second] = true;
    }
    // A page key without a row has no entry any more. Once marked gone, a row stays so when
    // further columns are fetched.
    for (std::size_t i = 0; i < pageRows_.size(); ++i)
        pageRows_[i].gone = pageRows_[i].gone || !seen[i];
}

bool PgStorage::narrowSearch(std::size_t field, const SearchKeyword &keyword, const Candidate &candidate)
{
    // Telling a value beyond ASCII by its length in bytes needs both ends to speak UTF-8.
    const auto isUtf8 = [this](const char *setting) {
        const char *value = PQparameterStatus(conn_.get(), setting);
        return value && qstrcmp(value, "UTF8") == 0;
    };
    if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK || !isUtf8("server_encoding") || !isUtf8("client_encoding"))
        return false;
    const QByteArray value = column(field) + "::text";
    const QByteArray length = "octet_length(" + value + ")";
    QByteArray sql = R"(SELECT "ID"::bigint, )" + value + R"( FROM "Addresses" WHERE )";
    PgParams params{QByteArray::number(static_cast<qulonglong>(keyword.longestMatchingUtf8())),
                    QByteArray::number(static_cast<qulonglong>(keyword.shortestMatchingUtf8()))};
    // The values beyond ASCII (more bytes than characters) of a length that can match. The server
    // evaluates the terms of an AND in order: the upper bound first, so that a value too long to
    // match is neither read (octet_length reads only its header) nor sent; then the count of
    // characters, which alone decides for an ASCII value, most of them; the lower bound, which
    // would cost as much again, last. Both bounds make a range of a single expression, which the
    // planner expects to hold few rows, so that it scans in parallel as for a count of its own.
    const QByteArray beyondAscii =
        length + " <= $1 AND char_length(" + value + ") < " + length + " AND " + length + " >= $2";
    if (keyword.upperIsAscii()) {
        // An ASCII value matches only at the keyword's length, compared there in the "C"
        // collation; so most values cost two looks at their header and a count of their
        // characters.
        sql += "(" + length + " = $4 AND upper(" + value + R"( COLLATE "C") = $3) OR ()" + beyondAscii + ")";
        params.emplace_back(QByteArray::fromStdString(keyword.upperUtf8()));
        params.emplace_back(QByteArray::number(static_cast<qulonglong>(keyword.upperUtf8().size())));
    } else {
        // Only a value beyond ASCII can match. IS TRUE makes the terms one clause, whose order the
        // planner keeps (it puts both bounds first in an AND of its own).
        sql += "(" + beyondAscii + ") IS TRUE";
    }
    PgResult result;
    try {
        result = pgExec(idle(), sql.constData(), params, true);
    } catch (const Failure &failure) {
        throw Failure(QStringLiteral("The entries could not be searched in the address book %1: %2")
                          .arg(quoted(shownName_), sentence(failure.message())));
    }
    const int rows = PQntuples(result.get());
    for (int r = 0; r < rows; ++r) {
        candidate(pgInt8(result.get(), r, 0),
                  std::string_view(PQgetvalue(result.get(), r, 1),
                                   static_cast<std::size_t>(PQgetlength(result.get(), r, 1))));
    }
    return true;
}

bool PgStorage::scanEntries(std::span<const std::int64_t> keys, const EntryScan &take)
{
    // The key set is in ID order nearly always, as the view's is; then the table is read in
    // stretches of it by ascending ID and merged with it, every value whole.
    if (!std::is_sorted(keys.begin(), keys.end()))
        return false;
    if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK)
        return false; // the walk says why
    QByteArray sql = R"(SELECT "ID"::bigint)";
    for (std::size_t f = 0; f < kFieldCount; ++f)
        sql += ", " + column(f) + "::text";
    sql += R"( FROM "Addresses" WHERE "ID" BETWEEN $1 AND $2 ORDER BY "ID")";
    static constexpr std::size_t kScanStretch = 20000;
    // The stretches are sent one ahead of the one read, so that the server reads the next while
    // this side hands on the one before.
    const auto stretchEnd = [&keys](std::span<const std::int64_t>::iterator from) {
        return from + static_cast<std::ptrdiff_t>(std::min<std::size_t>(kScanStretch, keys.end() - from)) - 1;
    };
    const auto failed = [this](const Failure &failure) {
        return Failure(QStringLiteral("The entries could not be read from the address book %1: %2")
                           .arg(quoted(shownName_), sentence(failure.message())));
    };
    PgPipeline pipeline(idle());
    if (!pipeline.isOn())
        return false; // the walk says why
    std::array<QByteArray, kFieldCount> mended;
    auto next = keys.begin();
    auto sentFrom = next;
    const auto sendNext = [&]() {
        if (sentFrom == keys.end())
            return;
        const auto last = stretchEnd(sentFrom);
        pipeline.send(sql.constData(), {number(*sentFrom), number(*last)}, true);
        sentFrom = last + 1;
    };
    try {
        sendNext();
    } catch (const Failure &failure) {
        throw failed(failure);
    }
    while (next != keys.end()) {
        const auto last = stretchEnd(next);
        PgResult result;
        try {
            sendNext();
            result = pipeline.next();
        } catch (const Failure &failure) {
            throw failed(failure);
        }
        const int rows = PQntuples(result.get());
        for (int r = 0; r < rows; ++r) {
            const std::int64_t id = pgInt8(result.get(), r, 0);
            while (next != keys.end() && *next < id)
                ++next;
            if (next == keys.end() || *next != id)
                continue; // added by another user since the key set was read
            take(id, scannedEntry(result.get(), r, mended));
        }
        // The stretch's keys the table no longer holds are left out.
        while (next != keys.end() && *next <= *last)
            ++next;
    }
    return true;
}

bool PgStorage::scanView(const EntryScan &take)
{
    if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK)
        return false; // the walk says why
    const auto failed = [this](const Failure &failure) {
        return Failure(QStringLiteral("The entries could not be read from the address book %1: %2")
                           .arg(quoted(shownName_), sentence(failure.message())));
    };
    try {
        // A view of its own may filter, order or show values its own way: only the key set read
        // first serves it as a walk would.
        const PgResult view = pgExec(idle(), R"(SELECT pg_get_viewdef('"Addresses Query"'::regclass))");
        const std::optional<QString> definition = pgText(view.get(), 0, 0);
        if (!definition || collapsedSpace(definition->toStdString()) != kPlainView)
            return false;
    } catch (const Failure &) {
        return false; // the walk says why, if it fails too
    }
    QByteArray sql = R"(SELECT "ID"::bigint)";
    for (std::size_t f = 0; f < kFieldCount; ++f)
        sql += ", " + column(f) + "::text";
    // Stretches by ascending ID, each its own statement, so that no key set is read first. The
    // first takes the smallest ID there can be too; each next one starts after the last ID read.
    static constexpr int kScanStretch = 20000;
    const QByteArray limit = R"( ORDER BY "ID" LIMIT )" + QByteArray::number(kScanStretch);
    const QByteArray first = sql + R"( FROM "Addresses" WHERE "ID" >= $1)" + limit;
    const QByteArray next = sql + R"( FROM "Addresses" WHERE "ID" > $1)" + limit;
    std::array<QByteArray, kFieldCount> mended;
    std::int64_t last = std::numeric_limits<std::int64_t>::min();
    for (bool atStart = true;; atStart = false) {
        PgResult result;
        try {
            result = pgExec(idle(), (atStart ? first : next).constData(), {number(last)}, true);
        } catch (const Failure &failure) {
            throw failed(failure);
        }
        const int rows = PQntuples(result.get());
        for (int r = 0; r < rows; ++r) {
            last = pgInt8(result.get(), r, 0);
            take(last, scannedEntry(result.get(), r, mended));
        }
        if (rows < kScanStretch)
            return true;
    }
}

// Closes the gaps in place: with slots 0 and 2 of three kept, slot 2 moves to 1 and the page
// shrinks to two. `keep` needs an entry for each slot. pageHas_ still holds, as the kept rows have
// the same columns.
void PgStorage::keepSlots(const std::vector<bool> &keep) const
{
    std::size_t kept = 0;
    for (std::size_t slot = 0; slot < pageRows_.size(); ++slot) {
        if (!keep[slot])
            continue;
        pageKeys_[kept] = pageKeys_[slot];
        pageRows_[kept++] = std::move(pageRows_[slot]);
    }
    pageKeys_.resize(kept);
    pageRows_.resize(kept);
}

// pageAsked_ and lastField_ stay, so the next readPage can still choose its columns by what was
// asked of this page.
void PgStorage::dropPage() const
{
    forgetReadAhead();
    pageKeys_.clear();
    pageRows_.clear();
    pageHas_.reset();
}
