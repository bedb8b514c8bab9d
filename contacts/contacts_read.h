// What a reader of contact files gives: the entries, beside each the card it keeps (or none),
// and what the summary says about them.
#pragma once

#include "contacts/card.h"
#include "contacts/field_values.h"
#include "contacts/input_charset.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

struct ReadOptions {
    QByteArray charset;   // --charset, or empty
    bool skipBad = false; // --skip-bad: a bad card or row is listed and left out, not fatal
};

struct SkippedRecord {
    qsizetype line = 0;
    QString reason;
};

struct ReadReport {
    int namesFromN = 0;
    int namesFromFn = 0;
    int namesFromOrg = 0;
    int namesFromColumns = 0;
    int addressesFromAdr = 0;
    int addressesFromColumns = 0;
    std::map<QString, int> kept; // per property name, those kept in cards beyond the five fields
    QStringList leftOut;         // what was left out, and why
    std::vector<SkippedRecord> skipped;
    std::vector<SkippedRecord> mended; // values no box shows, kept though not valid in their set
    InputCharset charset;              // the file's, as found
    int valuesInCodePage = 0;          // vCard values without CHARSET read in the detected code page
};

struct ContactsRead {
    std::vector<EntryValues> entries;
    EntryCards cards; // as long as entries
    ReadReport report;

    // Appends the entry read from `card` (card_fields.h), counted in the report; the card is kept
    // unless it says no more than the five fields do (cardOfEntry gives it back whole then).
    // Throws InputError naming `line`, where the card begins, when a field would hold a control
    // character other than tab and line feed, which no box shows.
    void addCard(Card card, qsizetype line);
    // Appends an entry whose card says no more than its fields, named from N or not, with an
    // address from ADR or not; or, given its card, one named from N whose card keeps more.
    void addPlain(EntryValues values, bool named, bool address, std::optional<QString> card = std::nullopt);
    // Counts `times` properties of that name kept in the cards beyond the five fields.
    void countKept(const QString &name, int times = 1);
};
