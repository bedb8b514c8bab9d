#include "records/keyset_cursor.h"

#include "base/failure.h"
#include "records/cursor_invariants.h"
#include "records/record_failures.h"

#include <QStringList>

#include <algorithm>

namespace {

QString sentence(const QString &reason)
{
    return reason.endsWith(u'.') ? reason : reason + u'.';
}

// A stored value as a message quotes it: its start, when it is long.
QString shownInMessage(const FieldValue &value)
{
    constexpr qsizetype kLongest = 200;
    if (!value)
        return QStringLiteral("no value");
    return quoted(value->size() > kLongest ? value->left(kLongest) + QStringLiteral("...") : *value);
}

} // namespace

class KeysetCursor::Checked {
public:
    explicit Checked(const KeysetCursor &cursor)
        : cursor_(cursor)
    {
    }
    ~Checked() { cursor_.checkInvariants(); }
    Checked(const Checked &) = delete;
    Checked &operator=(const Checked &) = delete;

private:
    const KeysetCursor &cursor_;
};

KeysetCursor::KeysetCursor(std::unique_ptr<BookStorage> storage)
    : storage_(std::move(storage))
    , lookInterval_(storage_->lookInterval())
{
    storage_->setChangesWaiting([this] {
        try {
            lookForChangesNow();
        } catch (const Failure &) {
            // The next operation reports it, when the user asks for something.
        }
    });
}

KeysetCursor::~KeysetCursor() = default;

void KeysetCursor::checkInvariants() const
{
#ifdef ADDRESSBOOK_CURSOR_CHECKS
    CursorState state;
    state.beforeFirst = where_ == Where::BeforeFirst;
    state.onEntry = where_ == Where::OnEntry;
    state.onDeleted = where_ == Where::OnDeleted;
    state.afterLast = where_ == Where::AfterLast;
    state.index = index_;
    state.keyCount = keys_.size();
    state.atEnd = atEnd();
    state.beforeStart = beforeStart();
    state.adding = pending_ == EditMode::Adding;
    state.editing = pending_ == EditMode::Editing;
    state.hasEditedKey = editedKey_.has_value();
    state.anyTyped = std::find(typed_.begin(), typed_.end(), true) != typed_.end();
    state.pageStart = pageStart_;
    state.pageCount = pageCount_;
    // The pass over the key set runs only when the key set or the mark changed since the last
    // check, so a walk stays a walk and does not become a pass per step.
    const KeySetPrint print{keys_.data(), keys_.size(), mark_, storedPastMark_.size()};
    if (print != checkedKeys_) {
        state.mark = mark_;
        state.storedPastMark = storedPastMark_;
        state.keys = keys_;
        state.checkKeys = true;
        checkedKeys_ = print;
    }
    checkCursorInvariants(state);
#endif
}

void KeysetCursor::loadKeys()
{
    storage_->lookForChanges(); // from here on, a change by others shows
    keys_ = storage_->readKeys();
    mark_ = keys_.empty() ? 0 : *std::max_element(keys_.begin(), keys_.end());
    storedPastMark_.clear();
    dropPage();
    where_ = keys_.empty() ? Where::BeforeFirst : Where::OnEntry;
    index_ = 0;
    refuseKeysWithoutEntries();
    notifyCurrentChanged();
    checkInvariants();
}

void KeysetCursor::refuseKeysWithoutEntries()
{
    if (keys_.empty())
        return;
    // Read apart from the cursor's page and dropped after, so that what a move shows is read
    // by the move, as before.
    const std::size_t length = std::min(storage_->pageLength(false), keys_.size());
    std::vector<std::int64_t> missing;
    try {
        storage_->readPage(std::span(keys_).first(length), {});
        for (std::size_t slot = 0; slot < length; ++slot) {
            if (storage_->entryGone(slot))
                missing.push_back(keys_[slot]);
        }
    } catch (const Failure &) {
        // A read that fails says why when the entry is read.
    }
    storage_->dropPage();
    if (missing.empty())
        return;
    // Entries others deleted since the keys were read are gone too; only with nobody's change
    // between are they keys the view made up.
    if (const BookStorage::Changes changes = storage_->lookForChanges(); changes.any()) {
        takeChanges(changes);
        return;
    }
    throw ViewListsMissingEntries::of(storage_->shownName(), missing, length, keys_.size());
}

void KeysetCursor::throwNotOpen()
{
    throw Failure(QStringLiteral("No address book is open."));
}

void KeysetCursor::moveTo(Where where, std::size_t index)
{
    where_ = where;
    index_ = index;
    notifyCurrentChanged();
}

void KeysetCursor::refresh()
{
    if (storage_->reconnectIfLost())
        mergeKeys(storage_->readKeys());
    if (inUnbrokenWalk_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastLook_ < lookInterval_)
        return;
    lastLook_ = now;
    takeChanges(storage_->lookForChanges());
}

void KeysetCursor::moveFirst()
{
    const Checked checked(*this);
    takeVerdictIfPending(Wait::Never);
    requireOpen();
    storePending();
    refresh();
    if (!keys_.empty())
        landOn(0, Direction::Forward);
    if (keys_.empty())
        throw Failure(QStringLiteral("The address book has no entries."));
}

void KeysetCursor::moveLast()
{
    const Checked checked(*this);
    takeVerdictIfPending(Wait::Never);
    requireOpen();
    storePending();
    refresh();
    if (!keys_.empty())
        landOn(keys_.size() - 1, Direction::Backward);
    if (keys_.empty())
        throw Failure(QStringLiteral("The address book has no entries."));
}

void KeysetCursor::moveNext()
{
    const Checked checked(*this);
    takeVerdictIfPending(Wait::Never);
    requireOpen();
    storePending();
    refresh();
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

void KeysetCursor::movePrevious()
{
    const Checked checked(*this);
    takeVerdictIfPending(Wait::Never);
    requireOpen();
    storePending();
    refresh();
    const std::size_t n = keys_.size();
    switch (where_) {
    case Where::AfterLast:
        if (n > 0)
            landOn(n - 1, Direction::Backward);
        break;
    case Where::OnEntry:
    case Where::OnDeleted: {
        // Others' deletions seen since may have left the index past the keys.
        const std::size_t at = std::min(index_, n);
        at > 0 ? landOn(at - 1, Direction::Backward) : moveTo(Where::BeforeFirst);
        break;
    }
    case Where::BeforeFirst:
        if (n > 0)
            throw Failure(QStringLiteral("There is no entry before the start of the address book."));
        break;
    }
}

void KeysetCursor::landOn(std::size_t index, Direction direction)
{
    // Each turn that finds the entry gone drops it from the key set, so this ends.
    for (;;) {
        if (index >= keys_.size()) {
            direction == Direction::Forward || keys_.empty() ? moveTo(Where::AfterLast) : moveTo(Where::BeforeFirst);
            return;
        }
        if (!storage_->entryGone(slotOf(index))) {
            moveTo(Where::OnEntry, index);
            return;
        }
        index -= dropGoneRows(index); // now the entry that followed the gone one
        if (direction == Direction::Backward) {
            if (index == 0) {
                moveTo(Where::BeforeFirst);
                return;
            }
            --index;
        }
    }
}

std::size_t KeysetCursor::dropGoneRows(std::size_t index)
{
    std::size_t goneBeforeIndex = 0;
    std::size_t goneBeforeCursor = 0;
    bool cursorGone = false;
    const bool cursorOnKey = where_ == Where::OnEntry || where_ == Where::OnDeleted;
    std::vector<bool> keep(pageCount_);
    std::size_t kept = 0;
    for (std::size_t slot = 0; slot < pageCount_; ++slot) {
        const std::size_t at = pageStart_ + slot;
        keep[slot] = !storage_->entryGone(slot);
        if (keep[slot]) {
            keys_[pageStart_ + kept++] = keys_[at];
            continue;
        }
        goneBeforeIndex += at < index ? 1 : 0;
        goneBeforeCursor += cursorOnKey && at < index_ ? 1 : 0;
        cursorGone = cursorGone || (where_ == Where::OnEntry && at == index_);
    }
    const auto first = keys_.begin() + static_cast<std::ptrdiff_t>(pageStart_);
    keys_.erase(first + static_cast<std::ptrdiff_t>(kept), first + static_cast<std::ptrdiff_t>(pageCount_));
    storage_->keepSlots(keep);
    pageCount_ = kept;
    index_ -= goneBeforeCursor;
    if (cursorGone)
        where_ = Where::OnDeleted; // index_ is the entry that followed it
    return goneBeforeIndex;
}

std::size_t KeysetCursor::readPageWith(std::size_t index) const
{
    const bool walkingOn = pageCount_ > 0 && index == pageStart_ + pageCount_;
    const std::size_t length = storage_->pageLength(walkingOn);
    const std::size_t start = walkingOn ? index : index - index % length;
    const std::size_t end = std::min(start + length, keys_.size());
    std::span<const std::int64_t> next;
    if (index == start && end < keys_.size())
        next = std::span(keys_).subspan(end, std::min(storage_->pageLength(true), keys_.size() - end));
    pageCount_ = 0; // no page, should the read fail
    storage_->readPage(std::span(keys_).subspan(start, end - start), next);
    pageStart_ = start;
    pageCount_ = end - start;
    return index - start;
}

void KeysetCursor::dropPage() const
{
    storage_->dropPage();
    pageStart_ = 0;
    pageCount_ = 0;
    matched_.reset();
}

KeysetCursor::Keys KeysetCursor::matchedKeys(std::size_t field, const SearchKeyword &keyword) const
{
    if (matched_ && matched_->field == field && matched_->upperKeyword == keyword.upperUtf8())
        return matched_->keys;
    matched_.reset();
    std::vector<std::int64_t> keys;
    const bool narrowed = storage_->narrowSearch(field, keyword, [&](std::int64_t key, std::string_view value) {
        if (keyword.matchesUtf8(value))
            keys.push_back(key);
    });
    if (!narrowed)
        return nullptr;
    std::sort(keys.begin(), keys.end());
    matched_ =
        MatchedKeys{field, keyword.upperUtf8(), std::make_shared<const std::vector<std::int64_t>>(std::move(keys))};
    return matched_->keys;
}

void KeysetCursor::moveToMatch(std::size_t field, const SearchKeyword &keyword)
{
    const Checked checked(*this);
    takeVerdictIfPending(Wait::Never);
    requireOpen();
    refresh();
    // Anything but a walk from an entry with nothing pending is left to the plain walk.
    Keys matched;
    if (pending_ == EditMode::None && where_ == Where::OnEntry)
        matched = matchedKeys(field, keyword);
    if (!matched) {
        Recordset::moveToMatch(field, keyword);
        return;
    }
    const auto isMatched = [&matched](std::int64_t key) {
        return std::binary_search(matched->begin(), matched->end(), key);
    };
    // The entry landed on is compared again as the page holds it, which is never older than the
    // book's answer; one another user changed since is passed over as the walk would.
    while (where_ == Where::OnEntry) {
        if (isMatched(keys_[index_]) && fieldMatches(field, keyword))
            return;
        std::size_t next = index_ + 1;
        while (next < keys_.size() && !isMatched(keys_[next]))
            ++next;
        landOn(next, Direction::Forward);
    }
}

void KeysetCursor::passMatches(std::size_t field, const SearchKeyword &keyword, const std::function<void()> &eachMatch)
{
    const Checked checked(*this);
    takeVerdictIfPending(Wait::Never);
    requireOpen();
    refresh();
    Keys matched;
    if (pending_ == EditMode::None && where_ == Where::OnEntry) {
        matched_.reset(); // the counting pass asks the book afresh
        matched = matchedKeys(field, keyword);
    }
    if (!matched) {
        Recordset::passMatches(field, keyword, eachMatch);
        return;
    }
    // The entries in the key set's order, the current one first; those the book no longer holds
    // are not among the matched.
    const auto take = [&](std::size_t i) {
        try {
            eachMatch();
        } catch (...) {
            moveTo(Where::OnEntry, i); // where the walk would have stopped
            throw;
        }
    };
    const auto from = keys_.begin() + static_cast<std::ptrdiff_t>(index_);
    if (std::is_sorted(from, keys_.end())) {
        // The key set is nearly always in ID order, as the view's is: each matched key is looked
        // up from the last one found, so that the pass costs per match rather than per entry.
        auto at = from;
        for (const std::int64_t key : *matched) {
            at = std::lower_bound(at, keys_.end(), key);
            for (; at != keys_.end() && *at == key; ++at)
                take(static_cast<std::size_t>(at - keys_.begin()));
        }
    } else {
        for (std::size_t i = index_; i < keys_.size(); ++i) {
            if (std::binary_search(matched->begin(), matched->end(), keys_[i]))
                take(i);
        }
    }
    moveTo(Where::AfterLast);
}

void KeysetCursor::scanEntries(const EntryScan &take)
{
    {
        const Checked checked(*this);
        takeVerdictIfPending(Wait::Never);
        requireOpen();
        if (keysDeferred_) {
            if (storage_->scanView(take))
                return;
            keysDeferred_ = false;
            loadKeys();
        }
        storePending();
        refresh();
        if (keys_.empty())
            return;
        if (storage_->scanEntries(keys_, take)) {
            moveTo(Where::AfterLast);
            return;
        }
    }
    Recordset::scanEntries(take);
}

void KeysetCursor::beginUnbrokenWalk()
{
    const Checked checked(*this);
    takeVerdictIfPending(Wait::Never);
    requireOpen();
    lastLook_ = {};
    refresh();
    inUnbrokenWalk_ = true;
}

bool KeysetCursor::lookForChangesNow()
{
    const Checked checked(*this);
    if (!open_)
        return false;
    lastLook_ = std::chrono::steady_clock::now();
    if (!takeChanges(storage_->lookForChanges()))
        return false;
    notifyCurrentChanged();
    return true;
}

bool KeysetCursor::takeChanges(BookStorage::Changes changes)
{
    if (!changes.any())
        return false;
    dropPage(); // whatever is pending, nothing stale is shown or searched
    othersAdded_ = othersAdded_ || changes.added;
    othersRemoved_ = othersRemoved_ || changes.removed;
    if (pending_ == EditMode::None)
        applyWaitingChanges();
    return true;
}

void KeysetCursor::applyWaitingChanges()
{
    if (othersRemoved_) {
        mergeKeys(storage_->readKeys());
    } else if (othersAdded_) {
        appendKeys(storage_->readKeysAfter(mark_));
    }
    othersAdded_ = false;
    othersRemoved_ = false;
}

void KeysetCursor::mergeKeys(const std::vector<std::int64_t> &now)
{
    std::vector<std::int64_t> sortedNow = now;
    std::sort(sortedNow.begin(), sortedNow.end());
    std::vector<std::int64_t> sortedOld = keys_;
    std::sort(sortedOld.begin(), sortedOld.end());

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
        newIndex = merged.size(); // the first of the new keys, which follow
    for (const std::int64_t key : now) {
        if (!std::binary_search(sortedOld.begin(), sortedOld.end(), key))
            merged.push_back(key);
    }
    keys_ = std::move(merged);
    if (where_ == Where::OnEntry && !currentStays)
        where_ = Where::OnDeleted;
    index_ = where_ == Where::OnEntry || where_ == Where::OnDeleted ? newIndex : 0;
    mark_ = sortedNow.empty() ? 0 : sortedNow.back();
    storedPastMark_.clear();
    dropPage();
}

void KeysetCursor::appendKeys(const std::vector<std::int64_t> &fresh)
{
    for (const std::int64_t key : fresh) {
        if (std::find(storedPastMark_.begin(), storedPastMark_.end(), key) == storedPastMark_.end())
            keys_.push_back(key);
        mark_ = std::max(mark_, key);
    }
    std::erase_if(storedPastMark_, [this](std::int64_t key) { return key <= mark_; });
}

void KeysetCursor::addNew()
{
    const Checked checked(*this);
    takeVerdictIfPending();
    requireOpen();
    storePending();
    pending_ = EditMode::Adding;
    notifyCurrentChanged();
}

void KeysetCursor::edit()
{
    const Checked checked(*this);
    requireOpen();
    takeVerdictIfPending();
    if (pending_ == EditMode::Editing)
        return; // already editing the current entry: what was typed stays
    storePending();
    refresh(); // editing begins from what the book holds now
    if (where_ != Where::OnEntry)
        throw Failure(QStringLiteral("There is no current entry to edit."));
    // In a damaged book, which was said when it was met and refuses every store, the user may
    // still type into the entry, as into a read-only one.
    const auto read = [this](auto readIt) {
        try {
            readIt();
        } catch (const Failure &) {
            if (!storage_->isDamaged())
                throw;
        }
    };
    bool gone = false;
    read([&] { gone = storage_->entryGone(slotOf(index_)); });
    if (gone) {
        dropGoneRows(index_); // the cursor is on the deleted entry's place now
        notifyCurrentChanged();
        throw Failure(storage_->wording().goneEntry);
    }
    // The values as this copy shows them: a store compares them with the book's.
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        editBase_[f] = std::nullopt;
        read([&] { editBase_[f] = storage_->value(slotOf(index_), f); });
    }
    editedKey_ = keys_[index_];
    pending_ = EditMode::Editing;
}

void KeysetCursor::deleteCurrent()
{
    const Checked checked(*this);
    takeVerdictIfPending();
    requireOpen();
    if (pending_ == EditMode::Adding) {
        // The boxes show the new entry, so that is what goes; it is dropped as if appended and deleted.
        clearPending();
        moveTo(Where::OnDeleted, keys_.size());
        return;
    }
    if (where_ != Where::OnEntry)
        throw Failure(QStringLiteral("There is no current entry to delete."));
    if (const QString why = storage_->readOnlyWhy(); !why.isEmpty())
        throw Failure(QStringLiteral("The entry cannot be deleted: %1").arg(sentence(why)));
    if (storage_->reconnectIfLost()) {
        mergeKeys(storage_->readKeys());
        if (where_ != Where::OnEntry)
            throw Failure(QStringLiteral("There is no current entry to delete."));
    }
    try {
        const auto transaction = storage_->beginStore();
        transaction->remove(keys_[index_]);
        transaction->commit();
    } catch (const Failure &failure) {
        throw Failure(QStringLiteral("The entry could not be deleted: %1").arg(storage_->reason(failure)));
    }
    clearPending();
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(index_));
    dropPage();
    moveTo(Where::OnDeleted, index_);
}

bool KeysetCursor::atEnd() const
{
    return keys_.empty() || where_ == Where::AfterLast;
}

bool KeysetCursor::beforeStart() const
{
    return keys_.empty() || where_ == Where::BeforeFirst;
}

bool KeysetCursor::hasCurrent() const
{
    return open_ && (pending_ == EditMode::Adding || where_ == Where::OnEntry);
}

FieldValue KeysetCursor::fieldValue(const QString &dataField) const
{
    const Checked checked(*this);
    const auto field = fieldIndexOf(dataField);
    if (!field)
        throw Failure(QStringLiteral("The address book has no field named %1.").arg(quoted(dataField)));
    requireOpen();
    // The walk's case first: with no entry pending nothing is typed (cursor_invariants.h).
    if (pending_ == EditMode::None) {
        if (where_ != Where::OnEntry)
            throw Failure(QStringLiteral("There is no current entry."));
        return storage_->value(slotOf(index_), *field);
    }
    if (typed_[*field])
        return typedText_[*field];
    if (pending_ == EditMode::Adding)
        return std::nullopt;
    return editBase_[*field];
}

ValueStart KeysetCursor::fieldStart(std::size_t field) const
{
    const Checked checked(*this);
    requireOpen();
    if (field >= kFieldCount)
        throw Failure(QStringLiteral("The address book has no field number %1.").arg(field));
    if (pending_ != EditMode::None)
        return Recordset::fieldStart(field); // what is typed or being edited, as fieldValue() says
    if (where_ != Where::OnEntry)
        throw Failure(QStringLiteral("There is no current entry."));
    return storage_->valueStart(slotOf(index_), field);
}

bool KeysetCursor::fieldMatches(std::size_t field, const SearchKeyword &keyword) const
{
    const Checked checked(*this);
    // Anything but a value read into the page is what fieldValue() says it is: a pending entry, no
    // current entry, a closed book, a read that failed (fieldValue() reads again and says why).
    if (!open_ || pending_ != EditMode::None || where_ != Where::OnEntry)
        return Recordset::fieldMatches(field, keyword);
    std::size_t slot = 0;
    try {
        slot = slotOf(index_);
    } catch (const Failure &) {
        return Recordset::fieldMatches(field, keyword);
    }
    return storage_->matches(slot, field, keyword);
}

std::int64_t KeysetCursor::currentId() const
{
    const Checked checked(*this);
    requireOpen();
    if (pending_ == EditMode::Adding)
        throw Failure(QStringLiteral("The new entry has no ID until it is stored."));
    if (pending_ == EditMode::Editing)
        return *editedKey_;
    if (where_ != Where::OnEntry)
        throw Failure(QStringLiteral("There is no current entry."));
    return keys_[index_];
}

void KeysetCursor::setPendingText(std::size_t field, const QString &text)
{
    const Checked checked(*this);
    if (field >= kFieldCount || pending_ == EditMode::None)
        return;
    typed_[field] = true;
    typedText_[field] = text;
}

void KeysetCursor::clearPending()
{
    pending_ = EditMode::None;
    editedKey_.reset();
    typed_ = {};
    typedText_ = {};
    editBase_ = {};
}

void KeysetCursor::storeBegunEntry()
{
    const Checked checked(*this);
    const bool anyTyped = std::find(typed_.begin(), typed_.end(), true) != typed_.end();
    if (!anyTyped) {
        const bool wasAdding = pending_ == EditMode::Adding;
        clearPending();
        if (wasAdding)
            notifyCurrentChanged(); // the boxes go back from the empty new entry
        if (othersAdded_ || othersRemoved_)
            applyWaitingChanges();
        return;
    }
    requireOpen();
    takeVerdictIfPending(); // a damaged book takes no store, whenever its check ends
    if (const QString why = storage_->readOnlyWhy(); !why.isEmpty()) {
        const QString refused = QStringLiteral("The entry cannot be stored: %1").arg(sentence(why));
        if (storage_->wording().readOnlyRefusal == BookStorage::Wording::ReadOnlyRefusal::StoreNotMade)
            throw StoreNotMade(refused, StoreNotMade::Cause::ReadOnly);
        throw Failure(refused);
    }
    if (storage_->reconnectIfLost())
        mergeKeys(storage_->readKeys());
    Stored stored = Stored::AsTyped;
    std::int64_t newKey = 0;
    QString conflict;
    try {
        const auto transaction = storage_->beginStore();
        stored = writePending(*transaction, newKey, conflict);
        if (conflict.isEmpty())
            transaction->commit();
    } catch (const Failure &failure) {
        throw Failure(QStringLiteral("The entry could not be stored: %1").arg(storage_->reason(failure)));
    }
    if (!conflict.isEmpty())
        throw StoreNotMade(QStringLiteral("The entry could not be stored: %1").arg(sentence(conflict)),
                           StoreNotMade::Cause::OthersChanged);
    if (stored == Stored::AsNewEntry) {
        // The edited entry is no longer in the book; the cursor goes to it at its new place.
        const auto old = std::find(keys_.begin(), keys_.end(), *editedKey_);
        if (old != keys_.end())
            keys_.erase(old);
    }
    if (pending_ == EditMode::Adding || stored == Stored::AsNewEntry) {
        keys_.push_back(newKey);
        if (newKey > mark_)
            storedPastMark_.push_back(newKey);
        where_ = Where::OnEntry;
        index_ = keys_.size() - 1;
    }
    clearPending();
    dropPage();
    if (othersAdded_ || othersRemoved_) {
        try {
            applyWaitingChanges();
        } catch (const Failure &) {
            // Stored all the same; the next look tries again.
        }
    }
    notifyCurrentChanged();
    if (stored == Stored::AsNewEntry)
        tellOrThrow({RecordNotice::About::EditedEntryStoredAgain, storage_->wording().others});
}

KeysetCursor::Stored KeysetCursor::writePending(StoreTransaction &transaction, std::int64_t &newKey, QString &conflict)
{
    if (pending_ == EditMode::Adding) {
        EntryValues values;
        // A box left empty in a new entry stores the empty text.
        for (std::size_t f = 0; f < kFieldCount; ++f)
            values[f] = typed_[f] ? typedText_[f] : QString();
        newKey = transaction.insert(values);
        return Stored::AsTyped;
    }
    const std::optional<EntryValues> now = transaction.lockAndRead(*editedKey_);
    if (!now) {
        // Deleted by others: the entry as shown here, with what was typed, comes back.
        EntryValues values;
        for (std::size_t f = 0; f < kFieldCount; ++f)
            values[f] = typed_[f] ? FieldValue(typedText_[f]) : editBase_[f];
        newKey = transaction.insert(values);
        return Stored::AsNewEntry;
    }
    // Refused only where something of someone's would be lost: a field typed into that others
    // changed to a value other than the one typed.
    QStringList changed;
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        const FieldValue &stored = (*now)[f];
        if (!typed_[f] || stored == editBase_[f] || stored == FieldValue(typedText_[f]))
            continue;
        changed
            << QStringLiteral("%1 now holds %2").arg(QLatin1String(kEntryFields[f].caption), shownInMessage(stored));
        editBase_[f] = stored; // so that a store again writes the typed text over it
    }
    if (!changed.isEmpty()) {
        conflict = QStringLiteral("%1 changed it since it was shown here: %2")
                       .arg(storage_->wording().others, changed.join(QStringLiteral(", ")));
        return Stored::AsTyped;
    }
    transaction.update(*editedKey_, typed_, typedText_);
    return Stored::AsTyped;
}

void KeysetCursor::close()
{
    if (!open_)
        return;
    storePending();
    dropPage();
    storage_->close();
    open_ = false;
}
