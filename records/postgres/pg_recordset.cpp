#include "records/postgres/pg_recordset.h"

#include "base/failure.h"
#include "records/book_name.h"
#include "records/postgres/pg_book_schema.h"
#include "records/postgres/pg_refusal.h"
#include "records/postgres/pg_transaction.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStringList>

#include <algorithm>
#include <string>

namespace {

constexpr std::size_t kPageSize = 8192;
// A walk checks for notices this often; a page fetch always does.
constexpr auto kNoticeInterval = std::chrono::milliseconds(50);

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

QString shownValue(const FieldValue &value)
{
    if (!value)
        return QStringLiteral("no value");
    return quoted(*value);
}

} // namespace

std::unique_ptr<PgRecordset> PgRecordset::open(const QString &uri)
{
    auto rs = std::unique_ptr<PgRecordset>(new PgRecordset(uri, shownBookName(uri)));
    rs->connect();
    rs->keys_ = rs->readKeys(R"(SELECT "ID"::bigint FROM "Addresses Query")");
    rs->where_ = rs->keys_.empty() ? Where::BeforeFirst : Where::OnEntry;
    rs->index_ = 0;
    return rs;
}

PgRecordset::PgRecordset(QString uri, QString shownName)
    : uri_(std::move(uri))
    , shownName_(std::move(shownName))
{
}

PgRecordset::~PgRecordset() = default;

void PgRecordset::connect()
{
    notifier_.reset();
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
        const PgBookSchema schema = prepareBookSchema(conn_.get(), shownName_);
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

void PgRecordset::listenForChanges()
{
    if (!QCoreApplication::instance())
        return;
    notifier_ = std::make_unique<QSocketNotifier>(PQsocket(conn_.get()), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        try {
            takeServerChanges();
        } catch (const Failure &) {
            // The next operation reports it, when the user asks for something.
        }
    });
}

void PgRecordset::ensureConnected()
{
    requireOpen();
    if (conn_ && PQstatus(conn_.get()) == CONNECTION_OK)
        return;
    connect();
    reloadKeys();
}

void PgRecordset::failed(const QString &what, const Failure &failure)
{
    if (conn_ && connectionLost(conn_.get())) {
        notifier_.reset();
        throw Failure(QStringLiteral("%1: the connection to the server of the address book %2 was lost (%3). "
                                     "The next step connects again.")
                          .arg(what, quoted(shownName_), failure.message()));
    }
    throw Failure(QStringLiteral("%1: %2").arg(what, sentence(failure.message())));
}

std::vector<std::int64_t> PgRecordset::readKeys(const char *sql, const PgParams &params)
{
    PgResult result = pgExec(idle(), sql, params, true);
    const int rows = PQntuples(result.get());
    std::vector<std::int64_t> keys;
    keys.reserve(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r)
        keys.push_back(pgInt8(result.get(), r, 0));
    return keys;
}

void PgRecordset::reloadKeys()
{
    std::vector<std::int64_t> now = readKeys(R"(SELECT "ID"::bigint FROM "Addresses Query")");
    std::vector<std::int64_t> sortedNow = now;
    std::sort(sortedNow.begin(), sortedNow.end());
    std::vector<std::int64_t> sortedOld = keys_;
    std::sort(sortedOld.begin(), sortedOld.end());

    // Our own order stays; entries that left the table leave it, new ones join at the end.
    std::vector<std::int64_t> merged;
    merged.reserve(now.size());
    bool currentStays = false;
    std::size_t newIndex = 0;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (i == index_)
            newIndex = merged.size();
        if (std::binary_search(sortedNow.begin(), sortedNow.end(), keys_[i])) {
            currentStays = currentStays || i == index_;
            merged.push_back(keys_[i]);
        }
    }
    if (index_ >= keys_.size())
        newIndex = merged.size();
    const std::size_t kept = merged.size();
    for (std::int64_t key : now) {
        if (!std::binary_search(sortedOld.begin(), sortedOld.end(), key))
            merged.push_back(key);
    }
    keys_ = std::move(merged);
    if (where_ == Where::AfterLast)
        newIndex = keys_.size();
    if (where_ == Where::OnEntry && !currentStays)
        where_ = Where::OnDeleted;
    if (where_ == Where::BeforeFirst && kept == 0 && !keys_.empty())
        newIndex = 0;
    index_ = newIndex;
    dropPage();
}

void PgRecordset::takeServerChangesNowAndThen()
{
    // A step is taken many times a second during a walk; asking the socket at each would cost
    // more than the step itself.
    const auto now = std::chrono::steady_clock::now();
    if (now >= nextNoticeCheck_) {
        nextNoticeCheck_ = now + kNoticeInterval;
        takeServerChanges();
    }
}

bool PgRecordset::takeServerChanges()
{
    if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK)
        return false;
    if (!PQconsumeInput(idle()) || PQstatus(conn_.get()) != CONNECTION_OK) {
        notifier_.reset(); // a closed socket stays readable; the next operation connects again
        return false;
    }
    bool changed = false;
    const int ownPid = PQbackendPID(conn_.get());
    while (PGnotify *notice = PQnotifies(conn_.get())) {
        if (notice->be_pid != ownPid) {
            const QByteArray what(notice->extra);
            othersAdded_ = othersAdded_ || what == "INSERT";
            othersRemoved_ = othersRemoved_ || what == "DELETE" || what == "TRUNCATE";
            changed = true;
        }
        PQfreemem(notice);
    }
    if (!changed)
        return false;
    dropPage(); // whatever is pending, nothing stale is shown or searched
    if (pending_ == EditMode::None)
        applyNotices(othersAdded_, othersRemoved_);
    notifyCurrentChanged();
    return true;
}

void PgRecordset::applyNotices(bool added, bool removed)
{
    othersAdded_ = false;
    othersRemoved_ = false;
    if (removed) {
        reloadKeys();
    } else if (added) {
        // New IDs count up, so what others added lies past the greatest key this copy holds.
        const std::int64_t greatest = keys_.empty() ? 0 : *std::max_element(keys_.begin(), keys_.end());
        const std::vector<std::int64_t> fresh =
            readKeys(R"(SELECT "ID"::bigint FROM "Addresses Query" WHERE "ID" > $1)", {number(greatest)});
        if (where_ == Where::AfterLast)
            index_ += fresh.size();
        keys_.insert(keys_.end(), fresh.begin(), fresh.end());
    }
}

void PgRecordset::moveTo(Where where, std::size_t index)
{
    where_ = where;
    index_ = index;
    notifyCurrentChanged();
}

void PgRecordset::eraseKey(std::size_t index)
{
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(index));
    if (index >= pageStart_ && index < pageStart_ + pageRows_.size())
        pageRows_.erase(pageRows_.begin() + static_cast<std::ptrdiff_t>(index - pageStart_));
    else if (index < pageStart_)
        --pageStart_;
}

void PgRecordset::landOn(std::size_t index, Direction direction)
{
    // Bounded: each round either lands or takes one key out of the set.
    while (index < keys_.size() && rowGone(index)) {
        eraseKey(index);
        if (direction == Direction::Backward) {
            if (index == 0) {
                moveTo(Where::BeforeFirst);
                return;
            }
            --index;
        }
    }
    if (index >= keys_.size())
        direction == Direction::Forward ? moveTo(Where::AfterLast, keys_.size()) : moveTo(Where::BeforeFirst);
    else
        moveTo(Where::OnEntry, index);
}

void PgRecordset::MoveFirst()
{
    storePending();
    ensureConnected();
    takeServerChanges();
    if (!keys_.empty())
        landOn(0, Direction::Forward);
    if (keys_.empty())
        throw Failure(QStringLiteral("The address book has no entries."));
}

void PgRecordset::MoveLast()
{
    storePending();
    ensureConnected();
    takeServerChanges();
    if (!keys_.empty())
        landOn(keys_.size() - 1, Direction::Backward);
    if (keys_.empty())
        throw Failure(QStringLiteral("The address book has no entries."));
}

void PgRecordset::MoveNext()
{
    storePending();
    ensureConnected();
    takeServerChangesNowAndThen();
    switch (where_) {
    case Where::BeforeFirst:
        landOn(0, Direction::Forward);
        break;
    case Where::OnEntry:
        landOn(index_ + 1, Direction::Forward);
        break;
    case Where::OnDeleted:
        landOn(index_, Direction::Forward);
        break;
    case Where::AfterLast:
        throw Failure(QStringLiteral("There is no entry after the end of the address book."));
    }
}

void PgRecordset::MovePrevious()
{
    storePending();
    ensureConnected();
    takeServerChangesNowAndThen();
    const std::size_t n = keys_.size();
    switch (where_) {
    case Where::AfterLast:
        if (n > 0)
            landOn(n - 1, Direction::Backward);
        break;
    case Where::OnEntry:
    case Where::OnDeleted:
        index_ > 0 ? landOn(std::min(index_, n) - 1, Direction::Backward) : moveTo(Where::BeforeFirst);
        break;
    case Where::BeforeFirst:
        if (n > 0)
            throw Failure(QStringLiteral("There is no entry before the start of the address book."));
        break;
    }
}

void PgRecordset::requireOpen() const
{
    if (closed_)
        throw Failure(QStringLiteral("No address book is open."));
}

void PgRecordset::AddNew()
{
    requireOpen();
    storePending();
    pending_ = EditMode::Adding;
    notifyCurrentChanged();
}

void PgRecordset::Edit()
{
    requireOpen();
    if (pending_ == EditMode::Editing)
        return; // already editing the current entry: what was typed stays
    storePending();
    if (where_ != Where::OnEntry)
        throw Failure(QStringLiteral("There is no current entry to edit."));
    if (rowGone(index_))
        throw Failure(QStringLiteral("This entry was deleted by another user of the address book."));
    for (std::size_t f = 0; f < kFieldCount; ++f)
        editBase_[f] = rowAt(index_, f).values[f];
    editedKey_ = keys_[index_];
    pending_ = EditMode::Editing;
}

void PgRecordset::Delete()
{
    requireOpen();
    if (pending_ == EditMode::Adding) {
        // The boxes show the new entry, so that is what goes; it is dropped as if appended and deleted.
        clearPending();
        moveTo(Where::OnDeleted, keys_.size());
        return;
    }
    if (where_ != Where::OnEntry)
        throw Failure(QStringLiteral("There is no current entry to delete."));
    if (readOnly_)
        throw Failure(QStringLiteral("The entry cannot be deleted: the address book %1 is open read-only.")
                          .arg(quoted(shownName_)));
    ensureConnected();
    try {
        // An entry another user deleted already is gone all the same.
        pgExec(idle(), R"(DELETE FROM "Addresses" WHERE "ID" = $1)", {number(keys_[index_])});
    } catch (const Failure &failure) {
        failed(QStringLiteral("The entry could not be deleted"), failure);
    }
    clearPending();
    eraseKey(index_);
    moveTo(Where::OnDeleted, index_);
}

std::int16_t PgRecordset::EOF_() const
{
    return (keys_.empty() || where_ == Where::AfterLast) ? kTrue : kFalse;
}

std::int16_t PgRecordset::BOF() const
{
    return (keys_.empty() || where_ == Where::BeforeFirst) ? kTrue : kFalse;
}

bool PgRecordset::hasCurrent() const
{
    return pending_ == EditMode::Adding || where_ == Where::OnEntry;
}

FieldValue PgRecordset::Fields(const QString &dataField) const
{
    const auto field = fieldIndexOf(dataField);
    if (!field)
        throw Failure(QStringLiteral("The address book has no field named %1.").arg(quoted(dataField)));
    requireOpen();
    if (typed_[*field])
        return typedText_[*field];
    if (pending_ == EditMode::Adding)
        return std::nullopt;
    if (pending_ == EditMode::Editing)
        return editBase_[*field];
    if (where_ != Where::OnEntry)
        throw Failure(QStringLiteral("There is no current entry."));
    const CachedRow &row = rowAt(index_, *field);
    if (row.gone)
        throw Failure(QStringLiteral("This entry was deleted by another user of the address book."));
    return row.values[*field];
}

std::int64_t PgRecordset::currentId() const
{
    requireOpen();
    if (pending_ == EditMode::Adding)
        throw Failure(QStringLiteral("The new entry has no ID until it is stored."));
    if (pending_ == EditMode::Editing)
        return editedKey_;
    if (where_ != Where::OnEntry)
        throw Failure(QStringLiteral("There is no current entry."));
    return keys_[index_];
}

bool PgRecordset::rowGone(std::size_t index) const
{
    return rowAt(index, lastField_).gone;
}

const PgRecordset::CachedRow &PgRecordset::rowAt(std::size_t index, std::size_t field) const
{
    if (index < pageStart_ || index >= pageStart_ + pageRows_.size())
        startPage(index);
    if (!pageHas_[field])
        fetchField(field);
    return pageRows_[index - pageStart_];
}

void PgRecordset::startPage(std::size_t index) const
{
    const std::size_t start = index - index % kPageSize;
    const std::size_t end = std::min(start + kPageSize, keys_.size());
    pageRows_.assign(end - start, CachedRow{});
    for (std::size_t i = start; i < end; ++i)
        pageRows_[i - start].id = keys_[i];
    pageHas_ = {};
    pageStart_ = start;
    pageEnteredAt_ = index;
}

PGconn *PgRecordset::idle() const
{
    if (ahead_.inFlight) {
        ahead_.rows = pgCollect(conn_.get());
        ahead_.inFlight = false;
    }
    return conn_.get();
}

void PgRecordset::forgetReadAhead() const
{
    idle();
    ahead_.rows.reset();
    ahead_.keys.clear();
}

std::pair<QByteArray, PgParams> PgRecordset::pageQuery(std::size_t start, std::size_t end, std::size_t field) const
{
    const auto first = keys_.begin() + static_cast<std::ptrdiff_t>(start);
    const auto last = keys_.begin() + static_cast<std::ptrdiff_t>(end);
    // Column names come from the fixed field table, never from input.
    const QByteArray select = "SELECT \"ID\"::bigint, " + column(field) + "::text FROM \"Addresses\" ";
    const std::int64_t low = *first;
    const std::int64_t high = *(last - 1);
    if (std::is_sorted(first, last) && static_cast<std::uint64_t>(high - low) < 4 * (end - start))
        return {select + R"(WHERE "ID" BETWEEN $1 AND $2 ORDER BY "ID")", {number(low), number(high)}};
    QByteArray array = "{";
    for (auto key = first; key != last; ++key)
        array += number(*key) + ',';
    array.back() = '}';
    return {select + R"(WHERE "ID" = ANY($1::bigint[]) ORDER BY "ID")", {array}};
}

void PgRecordset::fetchField(std::size_t field) const
{
    if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK)
        throw Failure(QStringLiteral("The entry could not be read: the connection to the server of the address book "
                                     "%1 was lost. The next step connects again.")
                          .arg(quoted(shownName_)));
    lastField_ = field;
    const std::size_t end = pageStart_ + pageRows_.size();
    PGconn *conn = idle();
    PgResult result;
    const bool readAhead =
        ahead_.rows && ahead_.field == field && ahead_.keys.size() == pageRows_.size()
        && std::equal(ahead_.keys.begin(), ahead_.keys.end(), keys_.begin() + static_cast<std::ptrdiff_t>(pageStart_));
    if (readAhead) {
        result = std::move(ahead_.rows);
    } else {
        ahead_.rows.reset();
        const auto [sql, params] = pageQuery(pageStart_, end, field);
        try {
            result = pgExec(conn, sql.constData(), params, true);
        } catch (const Failure &failure) {
            throw Failure(QStringLiteral("The entry could not be read from the address book %1: %2")
                              .arg(quoted(shownName_), sentence(failure.message())));
        }
    }
    // Entered at its first row, the page is being walked forward: the next one is read meanwhile,
    // from before this page's rows are taken in.
    if (pageEnteredAt_ == pageStart_ && end < keys_.size()) {
        const std::size_t nextEnd = std::min(end + kPageSize, keys_.size());
        const auto [sql, params] = pageQuery(end, nextEnd, field);
        ahead_.keys.assign(keys_.begin() + static_cast<std::ptrdiff_t>(end),
                           keys_.begin() + static_cast<std::ptrdiff_t>(nextEnd));
        ahead_.field = field;
        ahead_.inFlight = pgSend(conn, sql.constData(), params, true);
    }
    keepPage(result.get(), field);
}

void PgRecordset::keepPage(const PGresult *result, std::size_t field) const
{
    const bool ascending = std::is_sorted(pageRows_.begin(), pageRows_.end(),
                                          [](const CachedRow &a, const CachedRow &b) { return a.id < b.id; });
    std::vector<std::pair<std::int64_t, std::size_t>> byKey; // (key, row of the page), by key
    byKey.reserve(pageRows_.size());
    for (std::size_t i = 0; i < pageRows_.size(); ++i)
        byKey.emplace_back(pageRows_[i].id, i);
    if (!ascending)
        std::sort(byKey.begin(), byKey.end());
    std::vector<bool> seen(pageRows_.size(), false);
    const int rows = PQntuples(result);
    auto at = byKey.begin();
    for (int r = 0; r < rows; ++r) {
        // The rows come by ascending ID too, so one pass merges them with the page.
        const std::int64_t id = pgInt8(result, r, 0);
        while (at != byKey.end() && at->first < id)
            ++at;
        if (at == byKey.end())
            break;
        if (at->first != id)
            continue; // added by another user since the key set was read
        pageRows_[at->second].values[field] = pgText(result, r, 1);
        seen[at->second] = true;
    }
    for (std::size_t i = 0; i < pageRows_.size(); ++i)
        pageRows_[i].gone = pageRows_[i].gone || !seen[i];
    pageHas_[field] = true;
}

void PgRecordset::dropPage() const
{
    forgetReadAhead();
    pageRows_.clear();
    pageHas_ = {};
    pageStart_ = 0;
}

void PgRecordset::setPendingText(std::size_t field, const QString &text)
{
    if (field >= kFieldCount || pending_ == EditMode::None)
        return;
    typed_[field] = true;
    typedText_[field] = text;
}

bool PgRecordset::anyTyped() const
{
    return std::find(typed_.begin(), typed_.end(), true) != typed_.end();
}

void PgRecordset::clearPending()
{
    pending_ = EditMode::None;
    typed_ = {};
    typedText_ = {};
    editBase_ = {};
}

void PgRecordset::storePending()
{
    if (pending_ == EditMode::None)
        return;
    if (!anyTyped()) {
        const bool wasAdding = pending_ == EditMode::Adding;
        clearPending();
        if (wasAdding)
            notifyCurrentChanged(); // the boxes go back from the empty new entry
    } else {
        if (readOnly_)
            throw Failure(QStringLiteral("The entry cannot be stored: the address book %1 is open read-only.")
                              .arg(quoted(shownName_)));
        ensureConnected();
        writePending();
    }
    if (othersAdded_ || othersRemoved_)
        applyNotices(othersAdded_, othersRemoved_);
}

void PgRecordset::writePending()
{
    const QString what = QStringLiteral("The entry could not be stored");
    PGconn *conn = idle();
    std::int64_t newKey = 0;
    QString afterStore;
    try {
        PgTransaction transaction(conn);
        if (pending_ == EditMode::Editing) {
            PgResult stored = pgExec(conn,
                                     R"(SELECT "FirstName"::text, "LastName"::text, "Address"::text, "City"::text,
                                               "StateOrProvince"::text FROM "Addresses" WHERE "ID" = $1 FOR UPDATE)",
                                     {number(editedKey_)});
            if (PQntuples(stored.get()) == 1) {
                // Only the boxes typed into are written, and none over another user's change to it.
                QByteArray update = "UPDATE \"Addresses\" SET ";
                PgParams params;
                QStringList changed;
                for (std::size_t f = 0; f < kFieldCount; ++f) {
                    if (!typed_[f])
                        continue;
                    const FieldValue now = pgText(stored.get(), 0, static_cast<int>(f));
                    if (now != editBase_[f] && now != typedText_[f]) {
                        changed << QStringLiteral("%1 now holds %2")
                                       .arg(QLatin1String(kEntryFields[f].caption), shownValue(now));
                        editBase_[f] = now; // so that Done again stores the typed text over it
                    }
                    params.push_back(typedText_[f].toUtf8());
                    update += (params.size() > 1 ? ", " : "") + column(f) + " = $" + QByteArray::number(params.size());
                }
                if (!changed.isEmpty())
                    throw Failure(QStringLiteral("another user changed it since it was shown here: %1. What you typed "
                                                 "stays in the boxes; Done stores it over that")
                                      .arg(changed.join(QStringLiteral(", "))));
                params.push_back(number(editedKey_));
                update += " WHERE \"ID\" = $" + QByteArray::number(params.size());
                pgExec(conn, update.constData(), params);
            } else {
                // Deleted by another user while it was edited: what was typed is kept as a new entry.
                PgParams params;
                for (std::size_t f = 0; f < kFieldCount; ++f)
                    params.push_back(typed_[f] ? param(typedText_[f]) : param(editBase_[f]));
                PgResult inserted = pgExec(conn,
                                           R"(INSERT INTO "Addresses" ("FirstName", "LastName", "Address", "City",
                                              "StateOrProvince") VALUES ($1, $2, $3, $4, $5) RETURNING "ID"::bigint)",
                                           params, true);
                newKey = pgInt8(inserted.get(), 0, 0);
                afterStore = QStringLiteral("Another user had deleted the entry you were editing. It was stored "
                                            "again, with what you typed, as a new entry at the end of the address "
                                            "book.");
            }
        } else {
            PgParams params;
            // A box left empty in a new entry stores the empty text.
            for (std::size_t f = 0; f < kFieldCount; ++f)
                params.push_back(typed_[f] ? typedText_[f].toUtf8() : QByteArray(""));
            PgResult inserted = pgExec(conn,
                                       R"(INSERT INTO "Addresses" ("FirstName", "LastName", "Address", "City",
                                          "StateOrProvince") VALUES ($1, $2, $3, $4, $5) RETURNING "ID"::bigint)",
                                       params, true);
            newKey = pgInt8(inserted.get(), 0, 0);
        }
        transaction.commit();
    } catch (const Failure &failure) {
        failed(what, failure);
    }
    if (newKey != 0) {
        if (pending_ == EditMode::Editing) {
            const auto old = std::find(keys_.begin(), keys_.end(), editedKey_);
            if (old != keys_.end())
                eraseKey(static_cast<std::size_t>(old - keys_.begin()));
        }
        keys_.push_back(newKey);
        where_ = Where::OnEntry;
        index_ = keys_.size() - 1;
    }
    clearPending();
    dropPage();
    notifyCurrentChanged();
    if (!afterStore.isEmpty())
        tell(afterStore);
}

void PgRecordset::close()
{
    if (!conn_)
        return;
    storePending();
    notifier_.reset();
    ahead_ = {};
    conn_.reset();
    closed_ = true;
}
